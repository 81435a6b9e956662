#pragma once
// A picture as the window icon and the tray take it: 8-bit RGBA, rows top-down and packed,
// alpha straight (not premultiplied), so an edge pixel keeps its colour at partial alpha.

#include <cstdint>
#include <vector>

namespace quorvantel::modules::theme_icon {

struct IconImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

}  // namespace quorvantel::modules::theme_icon
