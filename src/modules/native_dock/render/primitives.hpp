#pragma once
// The dock's drawing primitives: stateless free functions that build a path, draw it and
// let it go. A path or mask the rasteriser refuses draws nothing and reports nothing.

#include <cstdint>
#include <optional>

#include "modules/native_dock/render/palette.hpp"
#include "modules/native_dock/render/raster.hpp"

namespace quorvantel::modules::native_dock::render {

// Alpha x clamp(opacity, 0, 1), to the nearest integer (halves away from zero), within 0..255.
Color scale_alpha(Color color, float opacity);

// Anti-aliased, source-over, non-zero rule, identity transform, no mask.
void fill_path_solid(Pixmap& pixmap, const Path& path, Color color);
// Miter limit 4, butt caps, miter joins, no dash.
void stroke_path_solid(Pixmap& pixmap, const Path& path, Color color, float width);

// A closed rectangle whose corners are single quadratics with the corner as control point;
// the radius becomes at most half the shorter side, a negative one 0. None for a side of 0
// or less or any value that is not finite.
std::optional<Path> rounded_rect_path(float x, float y, float w, float h, float r);

// rounded_rect_path filled with the colour; nothing for a refused path or alpha 0.
void fill_rounded_rect(Pixmap& pixmap, float x, float y, float w, float h, float r, Color color);
// The colour's red, green and blue with another alpha.
constexpr Color with_alpha(Rgba c, std::uint8_t alpha) { return rgba(c.r, c.g, c.b, alpha); }

void fill_circle(Pixmap& pixmap, float cx, float cy, float r, Color color);

// An open arc of cubic segments, none over a quarter turn; a positive sweep turns clockwise.
std::optional<Path> arc_path(float cx, float cy, float r, float start, float sweep);

// A mask of the given size in which the rounded rectangle (corner radius 8) is opaque.
std::optional<Mask> rounded_rect_mask(std::uint32_t mask_width, std::uint32_t mask_height, float x, float y, float w,
                                      float h);

// A rounded square (radius 12 at side 52, scaled with the side) in palette tile colour `index`.
void draw_tile(Pixmap& pixmap, float x, float y, float side, std::uint8_t index, float opacity,
               const DockPalette& palette);

// The busy ring with its head at the top on tick 0, 0.12 radian further clockwise per tick.
void draw_busy_spinner(Pixmap& pixmap, float cx, float cy, float r, std::uint32_t tick, const DockPalette& palette);

}  // namespace quorvantel::modules::native_dock::render
