// The size hint of the convert dialog: encode a small sample and scale its length by the
// pixel ratio, so even very large pictures cost only a small encode.
#include <algorithm>

#include "modules/augment/convert/image/convert.hpp"
#include "modules/augment/convert/image/resample.hpp"
#include "util/base64.hpp"
#include "util/saturate.hpp"

namespace quorvantel::modules::augment::convert::image {

namespace {

constexpr std::uint32_t kSampleSide = 384;
constexpr std::string_view kPngDataUrl = "data:image/png;base64,";

std::uint32_t clamp_side(double v) { return util::pixel_side(v); }

// The box the sample must fit in, or none when the decoded picture itself is the sample.
std::optional<Size> sample_box(Size whole, Size target) {
  const std::uint32_t m = std::max(target.width, target.height);
  if (m > kSampleSide) {
    return Size{clamp_side(static_cast<double>(target.width) * kSampleSide / m),
                clamp_side(static_cast<double>(target.height) * kSampleSide / m)};
  }
  if (m < std::max(whole.width, whole.height)) return target;
  return std::nullopt;
}

// Each side of a thumbnail is rounded on its own, so its cross products with the whole
// picture's sides differ by at most half the sum of those sides.
bool same_shape(Size thumb, Size whole) {
  const auto a = std::uint64_t{thumb.width} * whole.height, b = std::uint64_t{thumb.height} * whole.width;
  return (a > b ? a - b : b - a) <= (std::uint64_t{whole.width} + whole.height) / 2 + 1;
}

std::expected<state::ConversionEstimate, std::string> scaled_estimate(const Image& sample, Size target,
                                                                      state::ImageFormat format, std::uint8_t quality,
                                                                      std::uint64_t before) {
  auto bytes = encode_image(sample, format, quality);
  if (!bytes) return std::unexpected(bytes.error().text());
  const std::uint64_t length = bytes->size();
  const unsigned __int128 target_pixels = static_cast<unsigned __int128>(target.width) * target.height;
  const unsigned __int128 sample_pixels = static_cast<unsigned __int128>(sample.width) * sample.height;
  std::uint64_t estimate = length;
  if (sample_pixels != 0 && target_pixels >= sample_pixels) {
    estimate = static_cast<std::uint64_t>(static_cast<unsigned __int128>(length) * target_pixels / sample_pixels);
  }
  return state::ConversionEstimate{estimate, before};
}

// The sample scaled down to `size` when it is larger; a smaller one is used as it is.
std::expected<Image, std::string> reduced_to(Image sample, Size size) {
  if (sample.width <= size.width && sample.height <= size.height) return sample;
  auto scaled = sample_thumbnail(sample, size.width, size.height);
  if (!scaled) return std::unexpected(AugmentError::image(scaled.error().text).text());
  return std::move(*scaled);
}

}  // namespace

std::optional<Size> estimate_sample_size(Size whole, std::optional<std::uint32_t> max_dimension) {
  const auto box = sample_box(whole, target_size_double(whole, max_dimension));
  // Fitted from the whole picture's size, not from a reduced decode of it, whose rounded
  // sides could give a sample a pixel narrower.
  if (!box) return std::nullopt;
  return fit_inside(whole, *box);
}

std::optional<Image> thumbnail_of(std::string_view preview, Size whole) {
  if (!preview.starts_with(kPngDataUrl)) return std::nullopt;
  const auto png = util::base64_decode_strict(preview.substr(kPngDataUrl.size()));
  if (!png) return std::nullopt;
  auto decoded = decode_bytes({reinterpret_cast<const std::uint8_t*>(png->data()), png->size()}, SourceFormat::png);
  if (!decoded) return std::nullopt;
  const Size thumb{decoded->image.width, decoded->image.height};
  if (thumb.width > whole.width || thumb.height > whole.height || !same_shape(thumb, whole)) return std::nullopt;
  return std::move(decoded->image);
}

std::expected<state::ConversionEstimate, std::string> estimate_image_conversion(
    std::string_view source_path, std::optional<std::uint32_t> max_dimension, std::uint64_t before,
    state::ImageFormat format, std::uint8_t quality, std::optional<std::string_view> preview) {
  const auto source_format = source_format_of_path(source_path);
  if (!source_format) return std::unexpected(source_format.error());
  const auto file = read_file_bytes(source_path);
  if (!file) return std::unexpected(file.error());

  if (preview) {
    if (const auto whole = probe_upright_size(*file, *source_format)) {
      const auto size = estimate_sample_size(*whole, max_dimension);
      if (auto thumb = size ? thumbnail_of(*preview, *whole) : std::nullopt) {
        auto sample = reduced_to(std::move(*thumb), *size);
        if (!sample) return std::unexpected(sample.error());
        return scaled_estimate(*sample, target_size_double(*whole, max_dimension), format, quality, before);
      }
    }
  }

  // A JPEG is decoded at the largest reduction that still covers the sample.
  DecodeOptions options;
  options.min_size = [&](Size whole) { return estimate_sample_size(whole, max_dimension).value_or(whole); };
  auto decoded = decode_bytes(*file, *source_format, options);
  if (!decoded) return std::unexpected(decoded.error());
  const Size whole{decoded->full_width, decoded->full_height};
  const auto size = estimate_sample_size(whole, max_dimension);
  if (!size) return scaled_estimate(decoded->image, target_size_double(whole, max_dimension), format, quality, before);
  auto sample = reduced_to(std::move(decoded->image), *size);
  if (!sample) return std::unexpected(sample.error());
  return scaled_estimate(*sample, target_size_double(whole, max_dimension), format, quality, before);
}

}  // namespace quorvantel::modules::augment::convert::image
