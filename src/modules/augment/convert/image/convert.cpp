/*
 * Turns a source file into a picture in another format: convert_image decodes it, shrinks it when
 * the limit asks for that, encodes it in memory and writes the result into the given folder. The
 * thumbnail is made on a second thread from the same pixels, so the picture must not change while
 * that thread runs. Nothing reaches the disk before encoding has succeeded, and a failure after
 * that point empties the folder again.
 */
#include "modules/augment/convert/image/convert.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

#include "modules/augment/convert/image/resample.hpp"
#include "modules/augment/output_item.hpp"
#include "platform/fs.hpp"
#include "platform/names.hpp"
#include "platform/thread.hpp"
#include "util/base64.hpp"
#include "util/saturate.hpp"
#include "util/utf8.hpp"

namespace quorvantel::modules::augment::convert::image {

namespace {

// The product is computed in F, so the float and double callers can fall on different sides of a
// rounding boundary for the same picture.
template <class F>
std::uint32_t scaled_side(std::uint32_t side, F s) {
  return util::pixel_side(static_cast<F>(side) * s);
}

// A limit at or above the longer side returns the source as it is, which also covers a 0 x 0
// picture, so the division never meets a zero and s stays below 1. For 4000 x 3000 and a limit of
// 1000, s is 0.25 and the result 1000 x 750.
template <class F>
Size target_size(Size source, std::optional<std::uint32_t> max_dimension) {
  const std::uint32_t longer = std::max(source.width, source.height);
  if (!max_dimension || *max_dimension == 0 || *max_dimension >= longer) return source;
  const F s = static_cast<F>(*max_dimension) / static_cast<F>(longer);
  return {scaled_side(source.width, s), scaled_side(source.height, s)};
}

AugmentError resize_error(const ResizeError& e) {
  return AugmentError::image((e.source ? "resize source: " : "resize: ") + e.text);
}

}  // namespace

Size target_size_single(Size source, std::optional<std::uint32_t> max_dimension) {
  return target_size<float>(source, max_dimension);
}

Size target_size_double(Size source, std::optional<std::uint32_t> max_dimension) {
  return target_size<double>(source, max_dimension);
}

// The smaller of the two ratios wins, so neither side leaves the box: 4000 x 3000 in 256 x 256
// gives min(0.064, 0.0853) and 256 x 192. An empty source would divide by zero and gets 1 x 1
// instead.
Size fit_inside(Size source, Size box) {
  if (source.width == 0 || source.height == 0) return {1, 1};
  const double ratio = std::min(static_cast<double>(box.width) / source.width,
                                static_cast<double>(box.height) / source.height);
  return {scaled_side(source.width, ratio), scaled_side(source.height, ratio)};
}

std::string_view extension_for(state::ImageFormat format) {
  switch (format) {
    case state::ImageFormat::webp: return "webp";
    case state::ImageFormat::jpeg: return "jpg";
    case state::ImageFormat::png: return "png";
    case state::ImageFormat::gif: return "gif";
  }
  return "png";
}

std::expected<Bytes, AugmentError> encode_image(const Image& image, state::ImageFormat format, std::uint8_t quality) {
  ImageResult<Bytes> bytes;
  switch (format) {
    case state::ImageFormat::webp: bytes = encode_webp(image); break;
    case state::ImageFormat::jpeg: bytes = encode_jpeg(image, quality); break;
    case state::ImageFormat::png: bytes = encode_png(image); break;
    case state::ImageFormat::gif: bytes = encode_gif(image); break;
  }
  if (!bytes) return std::unexpected(AugmentError::image(bytes.error()));
  // The error types of the two results differ, so the bytes are moved out explicitly; returning
  // *bytes would copy the whole file.
  return std::move(*bytes);
}

// The preview is a PNG whatever the target format is. Since fit_inside also enlarges, a 64 x 32
// picture is sampled up to 256 x 128.
std::expected<std::string, AugmentError> thumbnail_data_url(const Image& image) {
  const Size size = fit_inside({image.width, image.height}, {256, 256});
  auto thumb = sample_thumbnail(image, size.width, size.height);
  if (!thumb) return std::unexpected(resize_error(thumb.error()));
  auto png = encode_png(*thumb);
  if (!png) return std::unexpected(AugmentError::image(png.error()));
  return "data:image/png;base64," + util::base64_encode(*png);
}

// Both slash kinds end a directory. "a/photo.tar.gz" gives "photo.tar", ".png" stays ".png", and
// "a/" or ".." give the fallback.
std::string output_stem(std::string_view source_path, std::string_view fallback) {
  const auto slash = source_path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? source_path : source_path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::string(fallback);
  const auto dot = name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
  return util::replace_invalid_utf8(stem);
}

std::expected<state::StashItem, AugmentError> convert_image(const state::StashItem& source, std::string_view source_path,
                                                            state::ImageFormat format, std::uint8_t quality,
                                                            std::optional<std::uint32_t> max_dimension,
                                                            const std::filesystem::path& folder) {
  // The target is known from the header, so a JPEG can be decoded at a reduced scale.
  DecodeOptions options;
  // This must be the same single precision function that computes the target below, so that a
  // reduced JPEG still covers the target and the resize only has to shrink.
  options.min_size = [&](Size whole) { return target_size_single(whole, max_dimension); };
  auto decoded = decode_file(source_path, options);
  if (!decoded) return std::unexpected(AugmentError::image(decoded.error()));
  Image image = std::move(decoded->image);
  // Computed from the full size, because the rounded sides of a reduced decode could shift the
  // result by a pixel.
  const Size target = target_size_single({decoded->full_width, decoded->full_height}, max_dimension);
  // Skipped when the decode already has the target size, as with no limit, or when 4000 x 3000 was
  // decoded at 1/4 for a limit of 1000.
  if (target != Size{image.width, image.height}) {
    auto resized = resize_lanczos3(image, target.width, target.height);
    if (!resized) return std::unexpected(resize_error(resized.error()));
    // Four bytes per pixel are needed by the encoder and the thumbnail sampler, so a shorter
    // buffer is turned into an error before either reads it.
    if (resized->rgba.size() < resized->pixel_count() * 4) {
      return std::unexpected(AugmentError::image("resize output: invalid buffer"));
    }
    image = std::move(*resized);
  }

  const std::string name = output_stem(source_path) + "." + std::string(extension_for(format));
  const std::filesystem::path output = folder / platform::path_from_utf8(name);

  // The preview needs only the pixels, so it is made while the encoder runs; a failure of
  // it still counts only after the file is written.
  std::expected<std::string, AugmentError> preview = std::unexpected(AugmentError::image("preview not made"));
  std::expected<Bytes, AugmentError> bytes;
  {
    // The thread writes preview by reference and the code after this block reads it, so the thread
    // has to be finished when previewer goes out of scope.
    const platform::ScopedThread previewer(platform::spawn_named("quorvantel-preview", [&] {
      // An exception cannot travel from this thread to the caller, so it is stored as the
      // preview's error.
      try {
        preview = thumbnail_data_url(image);
      } catch (const std::exception& e) {
        preview = std::unexpected(AugmentError::image(e.what()));
      } catch (...) {
        preview = std::unexpected(AugmentError::image("unknown error"));
      }
    }));
    bytes = encode_image(image, format, quality);
  }
  // Encoding failed before the write, so there is nothing to remove from the folder.
  if (!bytes) return std::unexpected(bytes.error());
  const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (auto written = platform::write_file(output, view); !written) {
    // A failed write may leave part of the file behind.
    empty_folder(folder);
    return std::unexpected(AugmentError::io(written.error()));
  }
  if (!preview) {
    empty_folder(folder);
    return std::unexpected(preview.error());
  }
  return output_item(source, {.path = output,
                              .name = name,
                              .kind = state::StashItemKind::image,
                              .mimeType = state::mime_for_extension(name),
                              .preview = std::move(*preview)});
}

}  // namespace quorvantel::modules::augment::convert::image
