#pragma once
// The decoded picture every image operation works on: 8-bit RGBA, rows packed without
// padding, alpha straight (not premultiplied).

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace quorvantel::modules::augment::convert::image {

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
  bool grey = false;  // the source held only grey levels (kept for re-encoding)

  std::size_t pixel_count() const { return std::size_t{width} * height; }
  bool has_transparency() const;
};

// An image codec's or the resizer's failure, as the text it is shown with.
template <class T>
using ImageResult = std::expected<T, std::string>;

// Largest picture we decode: more than this is refused before any pixel buffer exists.
inline constexpr std::uint64_t max_decoded_pixels = 100'000'000;

// Refuses sizes of 0, sizes whose pixel count exceeds max_decoded_pixels, and sizes whose
// buffer would not fit in memory arithmetic.
ImageResult<void> check_decoded_size(std::uint64_t width, std::uint64_t height);

// A blank image of that size (all bytes 0), after the size check.
ImageResult<Image> make_image(std::uint32_t width, std::uint32_t height);

}  // namespace quorvantel::modules::augment::convert::image
