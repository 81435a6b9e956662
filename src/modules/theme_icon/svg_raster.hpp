#pragma once
// Draws an SVG document into a square of `side` pixels with cairo, filled and anti-aliased:
// the drawing is scaled by side / max(width, height) and centred, its aspect kept. cairo's
// premultiplied pixels leave as straight RGBA.

#include <cstdint>
#include <expected>

#include "modules/theme_icon/icon_image.hpp"
#include "modules/theme_icon/svg_document.hpp"

namespace quorvantel::modules::theme_icon {

enum class RasterError : unsigned char {
  allocation,      // the pixmap could not be had
  all_transparent  // nothing of the drawing landed in the square
};

std::expected<IconImage, RasterError> rasterise(const SvgDocument& document, std::uint32_t side);

}  // namespace quorvantel::modules::theme_icon
