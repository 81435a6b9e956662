/*
 * Guards image sizes before memory is committed. make_image runs check_decoded_size first, so a
 * refused size returns its message and never reaches the buffer allocation.
 */
#include "modules/augment/convert/image/image.hpp"

#include <fmt/format.h>

namespace quorvantel::modules::augment::convert::image {

// Looks at each pixel's fourth byte, the alpha, and stops at the first one below 255; an empty
// buffer gives false.
bool Image::has_transparency() const {
  for (std::size_t i = 3; i < rgba.size(); i += 4) {
    if (rgba[i] != 255) return true;
  }
  return false;
}

ImageResult<void> check_decoded_size(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) {
    return std::unexpected(fmt::format("invalid image size {}x{}", width, height));
  }
  // Each side fits in 32 bits, so the product cannot overflow 64 bits.
  if (width > 0xFFFFFFFFu || height > 0xFFFFFFFFu || width * height > max_decoded_pixels) {
    // 10000x10000 is exactly 100000000 pixels and passes; 10001x10000 is refused.
    return std::unexpected(fmt::format("image of {}x{} pixels is larger than the limit of {} megapixels", width,
                                       height, max_decoded_pixels / 1'000'000));
  }
  return {};
}

ImageResult<Image> make_image(std::uint32_t width, std::uint32_t height) {
  if (auto ok = check_decoded_size(width, height); !ok) return std::unexpected(ok.error());
  Image out;
  out.width = width;
  out.height = height;
  out.rgba.assign(out.pixel_count() * 4, 0);
  return out;
}

}  // namespace quorvantel::modules::augment::convert::image
