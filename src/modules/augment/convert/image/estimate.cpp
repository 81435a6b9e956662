// The size hint of the convert dialog: encode a small sample and scale its length by the
// pixel ratio, so even very large pictures cost only a small encode.
#include <algorithm>

#include "modules/augment/convert/image/convert.hpp"
#include "modules/augment/convert/image/resample.hpp"
#include "util/saturate.hpp"

namespace quorvantel::modules::augment::convert::image {

namespace {

constexpr std::uint32_t kSampleSide = 384;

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

}  // namespace

std::optional<Size> estimate_sample_size(Size whole, std::optional<std::uint32_t> max_dimension) {
  const auto box = sample_box(whole, target_size_double(whole, max_dimension));
  // Fitted from the whole picture's size, not from a reduced decode of it, whose rounded
  // sides could give a sample a pixel narrower.
  if (!box) return std::nullopt;
  return fit_inside(whole, *box);
}

std::expected<state::ConversionEstimate, std::string> estimate_image_conversion(
    std::string_view source_path, std::optional<std::uint32_t> max_dimension, std::uint64_t before,
    state::ImageFormat format, std::uint8_t quality) {
  // A JPEG is decoded at the largest reduction that still covers the sample.
  DecodeOptions options;
  options.min_size = [&](Size whole) { return estimate_sample_size(whole, max_dimension).value_or(whole); };
  auto decoded = decode_file(source_path, options);
  if (!decoded) return std::unexpected(decoded.error());
  const Size whole{decoded->full_width, decoded->full_height};
  const Size target = target_size_double(whole, max_dimension);

  Image sample = std::move(decoded->image);
  const Size have{sample.width, sample.height};
  if (const auto size = estimate_sample_size(whole, max_dimension); size && *size != have) {
    auto scaled = sample_thumbnail(sample, size->width, size->height);
    if (!scaled) return std::unexpected(AugmentError::image(scaled.error().text).text());
    sample = std::move(*scaled);
  }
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

}  // namespace quorvantel::modules::augment::convert::image
