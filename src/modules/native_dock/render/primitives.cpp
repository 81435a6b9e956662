/*
 * Turns simple shapes into paths and hands them to a Pixmap or Mask to be rasterised. Rounded
 * rectangles, circles and arcs are described through a PathBuilder, whose finish may refuse the
 * result, so each caller checks for a path before drawing. rounded_rect_path serves the plain
 * fills, the masks and the tiles, while arc_path serves the spinner.
 */
#include "modules/native_dock/render/primitives.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvantel::modules::native_dock::render {
namespace {

constexpr float kPi = 3.14159265f;

std::int32_t saturating_i32(float v) {
  if (std::isnan(v)) return 0;
  // The float literal rounds to 2147483648, the first value too large for the type, so the cast
  // below only sees values that fit; casting any other would be undefined.
  if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

bool all_finite(std::initializer_list<float> values) {
  return std::ranges::all_of(values, [](float v) { return std::isfinite(v); });
}

}  // namespace

// Only the top byte changes: alpha 255 at opacity 0.5 gives 127.5, stored as 128. A NaN opacity
// counts as 0.
Color scale_alpha(Color color, float opacity) {
  const float o = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
  const float a = std::clamp(std::round(static_cast<float>(alpha_of(color)) * o), 0.0f, 255.0f);
  return (color & 0x00ffffffu) | (static_cast<Color>(a) << 24);
}

void fill_path_solid(Pixmap& pixmap, const Path& path, Color color) {
  pixmap.fill_path(path, Paint{color, true}, Transform::identity(), nullptr);
}

void stroke_path_solid(Pixmap& pixmap, const Path& path, Color color, float width) {
  pixmap.stroke_path(path, Paint{color, true}, Stroke{width, 4.0f, LineCap::butt}, Transform::identity(), nullptr);
}

std::optional<Path> rounded_rect_path(float x, float y, float w, float h, float r) {
  if (!all_finite({x, y, w, h, r}) || !(w > 0) || !(h > 0)) return std::nullopt;
  // Halving the sides keeps neighbouring corners from overlapping: a 100 by 20 rectangle asked for
  // radius 12 gets 10, and the straight parts of its short sides shrink to zero length.
  const float rr = std::min({std::max(r, 0.0f), w / 2, h / 2});
  PathBuilder b;
  b.move_to(x + rr, y);
  b.line_to(x + w - rr, y);
  b.quad_to(x + w, y, x + w, y + rr);
  b.line_to(x + w, y + h - rr);
  b.quad_to(x + w, y + h, x + w - rr, y + h);
  b.line_to(x + rr, y + h);
  b.quad_to(x, y + h, x, y + h - rr);
  b.line_to(x, y + rr);
  b.quad_to(x, y, x + rr, y);
  b.close();
  return std::move(b).finish();
}

void fill_rounded_rect(Pixmap& pixmap, float x, float y, float w, float h, float r, Color color) {
  if (alpha_of(color) == 0) return;
  if (auto path = rounded_rect_path(x, y, w, h, r)) fill_path_solid(pixmap, *path, color);
}

void fill_circle(Pixmap& pixmap, float cx, float cy, float r, Color color) {
  // Handle length, as a share of the radius, at which one cubic closely follows a quarter circle.
  // A centre or radius that is not finite is caught by finish.
  constexpr float k = 0.5523f;
  PathBuilder b;
  b.move_to(cx, cy - r);
  b.cubic_to(cx + k * r, cy - r, cx + r, cy - k * r, cx + r, cy);
  b.cubic_to(cx + r, cy + k * r, cx + k * r, cy + r, cx, cy + r);
  b.cubic_to(cx - k * r, cy + r, cx - r, cy + k * r, cx - r, cy);
  b.cubic_to(cx - r, cy - k * r, cx - k * r, cy - r, cx, cy - r);
  b.close();
  if (auto path = std::move(b).finish()) fill_path_solid(pixmap, *path, color);
}

std::optional<Path> arc_path(float cx, float cy, float r, float start, float sweep) {
  // One segment per started quarter turn and at least one: a sweep of 2.1 is 1.34 quarters, so two
  // segments of 1.05 radian each. The conversion saturates because this runs before the sweep is
  // known to be finite.
  const std::int32_t n = std::max(saturating_i32(std::ceil(std::fabs(sweep) / (kPi / 2))), 1);
  // A sweep that is not finite would ask for billions of segments; it is refused anyway.
  if (!std::isfinite(sweep)) return std::nullopt;
  const float step = sweep / static_cast<float>(n);
  const float k = 1.3333334f * std::tan(step / 4);
  PathBuilder b;
  b.move_to(cx + r * std::cos(start), cy + r * std::sin(start));
  for (std::int32_t i = 0; i < n; ++i) {
    // Each angle is computed from the start, not added up, so rounding errors do not pile up along
    // the arc.
    const float a0 = start + static_cast<float>(i) * step;
    const float a1 = a0 + step;
    const float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
    // The two control points lie k * r along the tangents at the segment's ends, which keeps the
    // joins between segments smooth.
    b.cubic_to(cx + r * c0 - k * r * s0, cy + r * s0 + k * r * c0, cx + r * c1 + k * r * s1, cy + r * s1 - k * r * c1,
               cx + r * c1, cy + r * s1);
  }
  return std::move(b).finish();
}

std::optional<Mask> rounded_rect_mask(std::uint32_t mask_width, std::uint32_t mask_height, float x, float y, float w,
                                      float h) {
  auto path = rounded_rect_path(x, y, w, h, 8);
  if (!path) return std::nullopt;
  auto mask = Mask::create(mask_width, mask_height);
  if (!mask) return std::nullopt;
  mask->fill_path(*path, true, Transform::identity());
  return mask;
}

void draw_tile(Pixmap& pixmap, float x, float y, float side, std::uint8_t index, float opacity,
               const DockPalette& palette) {
  auto color = palette.tile_color(index);
  if (!color) return;
  auto path = rounded_rect_path(x, y, side, side, side / 52 * 12);
  if (!path) return;
  fill_path_solid(pixmap, *path, scale_alpha(color->color(), opacity));
}

void draw_busy_spinner(Pixmap& pixmap, float cx, float cy, float r, std::uint32_t tick, const DockPalette& palette) {
  if (auto track = arc_path(cx, cy, r, 0, 6.2831855f)) {
    stroke_path_solid(pixmap, *track, palette.spinner_track.color(), 2.5f);
  }
  // The track is drawn first so that the head covers it. Subtracting a quarter turn moves angle 0
  // from the right to the top; one full turn takes about 52 ticks.
  if (auto head = arc_path(cx, cy, r, static_cast<float>(tick) * 0.12f - kPi / 2, 2.1f)) {
    pixmap.stroke_path(*head, Paint{palette.spinner_arc.color(), true}, Stroke{2.8f, 4.0f, LineCap::round},
                       Transform::identity(), nullptr);
  }
}

}  // namespace quorvantel::modules::native_dock::render
