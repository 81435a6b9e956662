#pragma once
// Pictures for window and tray icons: straight (not premultiplied) RGBA, rows top to bottom,
// 4 bytes a pixel. Drawing code works premultiplied; it converts once, here, so no icon ever
// carries premultiplied pixels (which show dark fringes on every system).

#include <cstdint>
#include <span>
#include <vector>

#include "shell/types.hpp"

namespace quorvantel::shell {

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
  bool operator==(const Image&) const = default;

  // Fails unless both sides are non-zero and `rgba` holds exactly width * height * 4 bytes.
  static Result<Image> from_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);
  // From premultiplied native-endian ARGB32 (cairo's image format), `stride` bytes a row.
  static Result<Image> from_premultiplied_argb32(std::span<const std::uint8_t> data, std::uint32_t width,
                                                 std::uint32_t height, std::uint32_t stride);
};

// The picture at width x height: each target pixel is the alpha-weighted mean of the source area
// it covers, so shrinking keeps edges clean. Both sides must be non-zero.
Image scaled(const Image& image, std::uint32_t width, std::uint32_t height);

}  // namespace quorvantel::shell
