#pragma once
// EXIF orientation: cameras store the sensor's pixels and a tag saying how to turn them.
// We turn the pixels once after decoding so that every output shows the picture upright.

#include <cstdint>
#include <span>

#include "modules/augment/convert/image/image.hpp"

namespace quorvantel::modules::augment::convert::image {

// The orientation tag (1..8) of a TIFF-structured EXIF block, with or without the
// "Exif\0\0" prefix of JPEG APP1 segments; 1 when absent, unreadable or out of range.
int exif_orientation(std::span<const std::uint8_t> exif);

// True for orientations that swap width and height (5..8).
constexpr bool orientation_swaps_axes(int orientation) { return orientation >= 5 && orientation <= 8; }

// Turns the pixels so the picture stands as the tag says; 1 leaves it unchanged.
void apply_orientation(Image& image, int orientation);

}  // namespace quorvantel::modules::augment::convert::image
