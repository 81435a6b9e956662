#pragma once
// Colour reduction for palette formats (GIF): a picture with few colours keeps them exactly;
// any other gets a median-cut palette of its colour histogram and Floyd-Steinberg dithering.
// Pixels less than half opaque share one transparent palette slot.

#include <array>
#include <cstdint>
#include <vector>

#include "modules/augment/convert/image/image.hpp"

namespace quorvantel::modules::augment::convert::image {

struct Quantised {
  std::vector<std::array<std::uint8_t, 3>> palette;  // at most max_colours entries, at least 1
  std::vector<std::uint8_t> indices;                 // one per pixel, row by row
  int transparent_index = -1;                        // the palette slot of transparent pixels, or -1
};

// max_colours in 2..256.
Quantised quantise(const Image& image, int max_colours);

}  // namespace quorvantel::modules::augment::convert::image
