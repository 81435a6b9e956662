/*
 * Draws the icon for a file kind as filled and stroked shapes in a square of side s. Measures are
 * mostly in units of a 52 unit design, and k = s / 52 turns them into pixels, so one set of
 * numbers serves different sizes. draw_kind_icon picks the case, which lays down a page or a badge
 * square first and the mark on top of it; images and folders are drawn by their own functions. An
 * image tries its thumbnail and falls back to a painted landscape. A path that can't be built just
 * leaves its shape out.
 */
#include "modules/native_dock/render/icons.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "modules/native_dock/render/primitives.hpp"

namespace quorvantel::modules::native_dock::render {
namespace {

constexpr Color white(std::uint8_t a) { return rgba(255, 255, 255, a); }
constexpr Color black(std::uint8_t a) { return rgba(0, 0, 0, a); }
// The flag comes first, then the light colour, then the dark one; swapping the two colours still
// compiles.
constexpr Color pick(bool dark, Color light, Color dark_color) { return dark ? dark_color : light; }

void fill_rounded(Pixmap& p, float x, float y, float w, float h, float r, Color c) {
  if (auto path = rounded_rect_path(x, y, w, h, r)) fill_path_solid(p, *path, c);
}

void fill_polygon(Pixmap& p, std::initializer_list<Point> points, Color c) {
  PathBuilder b;
  bool first = true;
  for (Point pt : points) {
    if (first) {
      b.move_to(pt.x, pt.y);
      first = false;
    } else {
      b.line_to(pt.x, pt.y);
    }
  }
  b.close();
  if (auto path = std::move(b).finish()) fill_path_solid(p, *path, c);
}

void stroke_line(Pixmap& p, Point from, Point to, Color c, float width) {
  PathBuilder b;
  b.move_to(from.x, from.y);
  b.line_to(to.x, to.y);
  if (auto path = std::move(b).finish()) stroke_path_solid(p, *path, c, width);
}

Color darker(Color c, int by) {
  // The subtraction is done in int and held at 0 before narrowing: 10 less 24 becomes 0, where a
  // byte would wrap to 242. Alpha is passed on unchanged.
  auto down = [by](std::uint8_t v) { return static_cast<std::uint8_t>(std::max(0, v - by)); };
  return rgba(down(red_of(c)), down(green_of(c)), down(blue_of(c)), alpha_of(c));
}

// The four text lines of the document and text icons.
void text_lines(Pixmap& p, float x, float y, float k, bool wide_last, Color c) {
  // Offsets and widths in design units. The flag chooses a whole width table, which differs in the
  // second row (16 or 18) and the fourth (12 or 14).
  const float tops[4] = {20.5f, 26, 31.5f, 37};
  const float doc_widths[4] = {22, 16, 22, 12};
  const float text_widths[4] = {22, 18, 22, 14};
  for (int i = 0; i < 4; ++i) {
    const float w = wide_last ? text_widths[i] : doc_widths[i];
    fill_rounded(p, x + 14 * k, y + tops[i] * k, w * k, 1.8f * k, 0.9f * k, c);
  }
}

void music_note(Pixmap& p, float cx, float cy, float k) {
  fill_circle(p, cx - 4.5f * k, cy + 5 * k, 4.2f * k, white(240));
  // Never thinner than one pixel, so the stem does not fade away in small icons.
  const Stroke stroke{std::max(1.0f, 1.8f * k), 4, LineCap::round};
  PathBuilder stem;
  // The stem stands at -0.5, just inside the head, whose right edge is at -4.5 + 4.2 = -0.3; the
  // flag starts at the stem's top.
  stem.move_to(cx - 0.5f * k, cy + 5 * k);
  stem.line_to(cx - 0.5f * k, cy - 8.5f * k);
  PathBuilder flag;
  flag.move_to(cx - 0.5f * k, cy - 8.5f * k);
  flag.quad_to(cx + 6 * k, cy - 7 * k, cx + 4 * k, cy - 2 * k);
  for (PathBuilder* b : {&stem, &flag}) {
    if (auto path = std::move(*b).finish()) {
      p.stroke_path(*path, Paint{white(240), true}, stroke, Transform::identity(), nullptr);
    }
  }
}

void zipper(Pixmap& p, float y, float s, float cx, float k) {
  fill_rounded(p, cx - k, y + 11 * k, 2 * k, s - 22 * k, 0.5f * k, rgba(255, 243, 214, 230));
  // With s = 52k this is 26 / 3.96 = 6.57, cut to six rows.
  const float rows = std::max(1.0f, (s - 26 * k) / (3.96f * k));
  // Six at every finite side; a side that is not a number draws one row (and its shapes refuse).
  const int count = std::isfinite(rows) ? static_cast<int>(std::min(rows, 64.0f)) : 1;
  for (int i = 0; i < count; ++i) {
    // The right teeth sit half a step of 3.96 lower than the left, so the two sides interlock.
    const float yi = y + 13 * k + 3.96f * k * static_cast<float>(i);
    fill_rounded(p, cx - 5 * k, yi, 4.2f * k, 2.2f * k, 0.8f * k, rgba(255, 236, 200, 200));
    fill_rounded(p, cx + 3 * k, yi + 1.98f * k, 4.2f * k, 2.2f * k, 0.8f * k, rgba(255, 236, 200, 200));
  }
  fill_rounded(p, cx - 2.8f * k, y + 13 * k, 5.6f * k, 3 * k, 1.5f * k, rgba(255, 248, 224, 245));
}

void grid(Pixmap& p, float x, float y, float s, float k) {
  // The sheet is 27 units wide, so a cell is 9. Two cells are tinted first, and the lines go over
  // their edges.
  const float x0 = x + 12.5f * k, y0 = y + 12.5f * k, g = s - 25 * k, c = g / 3;
  fill_rounded(p, x0, y0, c, c, 1.2f * k, white(95));
  fill_rounded(p, x0 + c, y0 + c, c, c, 1.2f * k, white(60));
  const float width = std::max(k, 0.7f);
  // Three cells need four lines, hence i <= 3.
  for (int i = 0; i <= 3; ++i) {
    const float at = static_cast<float>(i) * g / 3;
    stroke_line(p, {x0 + at, y0}, {x0 + at, y0 + g}, white(190), width);
  }
  for (int i = 0; i <= 3; ++i) {
    const float at = static_cast<float>(i) * g / 3;
    stroke_line(p, {x0, y0 + at}, {x0 + g, y0 + at}, white(190), width);
  }
}

void bar_chart(Pixmap& p, float x, float y, float s, float k) {
  // b is the baseline, 37 units down; bars grow upwards from it by subtracting their height, with
  // 5 units from one bar to the next and 3.8 of width.
  const float l = x + 14 * k, b = y + s - 15 * k;
  const float offsets[4] = {0, 5, 10, 15};
  const float heights[4] = {5.5f, 10, 7.5f, 12};
  for (int i = 0; i < 4; ++i) {
    const float h = heights[i] * k;
    fill_rounded(p, l + offsets[i] * k, b - h, 3.8f * k, h, k, rgba(255, 248, 238, 220));
  }
  fill_rounded(p, l - k, b + k, s - 26 * k, k, 0.5f * k, rgba(255, 248, 238, 180));
}

void pdf_text(Pixmap& p, const FontFace& font, float x, float y, float s, float k) {
  const float size = 12 * k;
  const float tw = measure_text(font, "PDF", size);
  const float tx = x + (s - tw) / 2, ty = y + (s - size) / 2 - 0.5f * k;
  draw_text(p, font, "PDF", tx, ty, size, rgba(255, 255, 255, 255), 1);
  // The second pass, 0.4 pixels to the right, thickens the letters.
  draw_text(p, font, "PDF", tx + 0.4f, ty, size, rgba(255, 255, 255, 255), 1);
}

void code_text(Pixmap& p, const FontFace& font, float x, float y, float s, float k, bool dark) {
  const float size = 12.5f * k;
  const float tw = measure_text(font, "</>", size);
  draw_text(p, font, "</>", x + (s - tw) / 2 + 0.5f * k, y + (s - size) / 2, size,
            pick(dark, rgba(52, 110, 182, 255), rgba(170, 220, 245, 255)), 1);
}

// The mask covers the inner square only (whole pixels around it): outside it nothing is drawn,
// exactly as with a canvas-sized mask.
std::optional<Mask> tile_clip(float x, float y, float s, float r) {
  auto path = rounded_rect_path(x, y, s, s, r);
  if (!path) return std::nullopt;
  const float left = std::floor(x), top = std::floor(y);
  // For x = 10.3 and s = 40 the width is 51 - 10 + 1 = 42 columns, which includes the partly
  // covered ones at both ends.
  const float w = std::ceil(x + s) - left + 1, h = std::ceil(y + s) - top + 1;
  constexpr float limit = 2147483647.0f;
  // Checked before the casts, because converting an out-of-range float to an integer is undefined.
  // The negated form also turns away values that are not a number, since these comparisons are
  // false for them.
  if (!(std::fabs(left) < limit && std::fabs(top) < limit && w < static_cast<float>(kMaxSide) + 1 &&
        h < static_cast<float>(kMaxSide) + 1)) {
    return std::nullopt;
  }
  auto mask = Mask::create(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), static_cast<std::int32_t>(left),
                           static_cast<std::int32_t>(top));
  if (!mask) return std::nullopt;
  mask->fill_path(*path, true, Transform::identity());
  return mask;
}

// Returns false only before anything is drawn, so the caller can paint the landscape on an
// untouched square.
bool draw_thumbnail(Pixmap& p, const Pixmap& picture, float x0, float y0, float s0, float r, float k) {
  auto mask = tile_clip(x0, y0, s0, r);
  if (!mask) return false;
  const auto tw = static_cast<float>(picture.width()), th = static_cast<float>(picture.height());
  // The larger scale fills the square and lets the mask crop the rest: 200 x 100 into 40 gives
  // max(0.2, 0.4), a picture 80 x 40 moved 20 to the left.
  const float sc = std::fmax(s0 / tw, s0 / th);
  p.draw_pixmap(picture, PixmapPaint{1, FilterQuality::bilinear},
                Transform::scale_translate(sc, sc, x0 + (s0 - tw * sc) / 2, y0 + (s0 - th * sc) / 2), &*mask);
  if (auto outline = rounded_rect_path(x0 + 0.5f, y0 + 0.5f, s0 - 1, s0 - 1, r)) {
    stroke_path_solid(p, *outline, white(18), 1);
  }
  fill_rounded(p, x0 + 1.5f, y0 + 1, s0 - 3, 0.9f * k, 2.8f * k, white(34));
  return true;
}

void landscape(Pixmap& p, float x0, float y0, float s0, float r, float k, bool dark) {
  // The upper half reaches k past the middle, so the two overlap instead of meeting at an edge
  // that could show a seam.
  fill_rounded(p, x0, y0, s0, s0 / 2 + k, r, pick(dark, rgba(180, 212, 238, 240), rgba(96, 152, 212, 230)));
  fill_rounded(p, x0, y0 + s0 / 2, s0, s0 / 2, r, pick(dark, rgba(156, 198, 232, 240), rgba(74, 126, 188, 230)));
  fill_circle(p, x0 + 0.32f * s0, y0 + 0.34f * s0, 3 * k, rgba(255, 224, 120, 245));
  auto at = [&](float fx, float fy) { return Point{x0 + fx * s0, y0 + fy * s0}; };
  fill_polygon(p, {at(0.1f, 0.88f), at(0.42f, 0.46f), at(0.62f, 0.7f), at(0.7f, 0.62f), at(0.96f, 0.88f)},
               rgba(58, 96, 74, 235));
  fill_polygon(p, {at(0.36f, 0.88f), at(0.56f, 0.56f), at(0.78f, 0.88f)}, rgba(92, 146, 112, 225));
  if (auto outline = rounded_rect_path(x0 + 0.5f, y0 + 0.5f, s0 - 1, s0 - 1, r)) {
    stroke_path_solid(p, *outline, white(28), 1);
  }
}

void image_icon(Pixmap& p, const state::StashItem* item, ThumbnailSource& thumbnails, float x, float y, float s,
                float k, bool dark) {
  const float x0 = x + 6 * k, y0 = y + 6 * k, s0 = s - 12 * k, r = 7 * k;
  if (item != nullptr) {
    auto picture = thumbnails.from_data_url(item->id, item->preview.value_or(""));
    // All three must hold: an answer, a picture in it and a mask that could be made. Otherwise, as
    // for a null item, the landscape is drawn.
    if (picture && *picture && draw_thumbnail(p, **picture, x0, y0, s0, r, k)) return;
  }
  landscape(p, x0, y0, s0, r, k, dark);
}

bool is_app_name(std::string_view name) {
  const auto dot = name.rfind('.');
  // Only the part after the last dot counts: "Notes.APP" matches, "x.app.zip" does not. A name
  // without a dot is compared whole, so plain "app" matches too.
  const std::string_view ext = dot == std::string_view::npos ? name : name.substr(dot + 1);
  if (ext.size() != 3) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(ext[0]) == 'a' && lower(ext[1]) == 'p' && lower(ext[2]) == 'p';
}

void folder_icon(Pixmap& p, const state::StashItem* item, float x, float y, float s, float k,
                 const DockPalette& palette) {
  const bool dark = palette.is_dark;
  const float x0 = x + 8 * k, y0 = y + 8 * k, s0 = s - 16 * k;
  // The front starts 0.65 of the tab's height down and so covers its lower 0.35; hb takes the same
  // amount off, which keeps the folder's bottom at y0 + s0.
  const float th = 0.18f * s0, yb = y0 + 0.65f * th, hb = s0 - 0.65f * th;
  const Color front = pick(dark, rgba(245, 200, 96, 246), rgba(218, 178, 96, 240));
  const Color back = pick(dark, rgba(220, 180, 76, 246), rgba(196, 158, 80, 240));
  fill_rounded(p, x0 + 1.5f * k, y0 + s0 - k, s0 - 3 * k, 2 * k, 4 * k, pick(dark, rgba(160, 110, 30, 90), black(96)));
  fill_rounded(p, x0, y0, 0.42f * s0, th, 3 * k, back);
  fill_rounded(p, x0, yb, s0, hb, 4 * k, front);
  fill_rounded(p, x0 + 2 * k, yb + k, s0 - 4 * k, 1.4f * k, 2 * k, pick(dark, white(90), white(60)));
  fill_rounded(p, x0, yb - 0.6f * k, s0, 0.6f * k, 0, pick(dark, black(40), black(50)));
  if (item != nullptr && is_app_name(item->name)) {
    const float rr = 3.6f * k;
    // The badge's edge stays 2 units inside the folder's lower right corner; a corner radius of
    // half the side makes it round.
    const float cx = x0 + s0 - rr - 2 * k, cy = y0 + s0 - rr - 2 * k;
    fill_rounded(p, cx - rr, cy - rr, 2 * rr, 2 * rr, rr, palette.accent_rgb.color(235));
    fill_rounded(p, cx - 0.6f * rr, cy - 0.65f * rr, 1.2f * rr, 0.9f * rr, 0.6f * rr, white(120));
  }
}

}  // namespace

void draw_doc_shape(Pixmap& p, float x, float y, float s, Color c, bool is_dark) {
  const float k = s / 52;
  // A page of 31 by 38 units: 10.5 free at the sides, 7 above and below.
  const float l = x + 10.5f * k, t = y + 7 * k, w = s - 21 * k, r_edge = l + w, b = y + s - 7 * k;
  const float r = 3.5f * k, f = 8 * k;
  PathBuilder outline;
  outline.move_to(l + r, t);
  outline.line_to(r_edge - f, t);
  // The upper right corner is cut straight across, 8 units each way; the other three are rounded.
  outline.line_to(r_edge, t + f);
  outline.line_to(r_edge, b - r);
  outline.quad_to(r_edge, b, r_edge - r, b);
  outline.line_to(l + r, b);
  outline.quad_to(l, b, l, b - r);
  outline.line_to(l, t + r);
  outline.quad_to(l, t, l + r, t);
  outline.close();
  if (auto path = std::move(outline).finish()) fill_path_solid(p, *path, c);
  // The darker triangle fills the inside of that cut, touching its diagonal, so it reads as a
  // folded corner.
  fill_polygon(p, {{r_edge - f, t}, {r_edge, t + f}, {r_edge - f, t + f}}, darker(c, 24));
  fill_rounded(p, l + 1, t + 1, w - f - 2, 0.8f * k, 1, pick(is_dark, white(28), white(45)));
}

void draw_badge_square(Pixmap& p, float x, float y, float s, Color c, bool is_dark) {
  const float k = s / 52;
  const float x0 = x + 7 * k, y0 = y + 7 * k, s0 = s - 14 * k;
  fill_rounded(p, x0, y0, s0, s0, 8 * k, c);
  // The insets 2 and 3 are pixels, not design units, and don't grow with s.
  fill_rounded(p, x0 + 2, y0, s0 - 4, k, 4 * k, pick(is_dark, white(24), white(36)));
  fill_rounded(p, x0 + 2, y0 + k, s0 - 4, 0.6f * k, 2.4f * k, pick(is_dark, white(12), white(18)));
  fill_rounded(p, x0 + 3, y0 + s0 - 0.8f * k, s0 - 6, 0.8f * k, 2.4f * k, pick(is_dark, black(40), black(70)));
}

void draw_kind_icon(Pixmap& p, FileCategory category, const state::StashItem* item, ThumbnailSource& thumbnails,
                    const FontFace* font, float x, float y, float s, const DockPalette& palette) {
  const bool dark = palette.is_dark;
  const float k = s / 52, cx = x + s / 2, cy = y + s / 2;
  // There is no default: a category without a case here draws nothing.
  switch (category) {
    case FileCategory::image:
      image_icon(p, item, thumbnails, x, y, s, k, dark);
      break;
    case FileCategory::video:
      draw_badge_square(p, x, y, s, pick(dark, rgba(52, 54, 64, 240), rgba(32, 34, 44, 240)), dark);
      fill_polygon(p, {{cx - 4.55f * k, cy - 6.65f * k}, {cx + 6.65f * k, cy}, {cx - 4.55f * k, cy + 6.65f * k}},
                   rgba(240, 246, 255, 245));
      break;
    case FileCategory::audio:
      draw_badge_square(p, x, y, s, pick(dark, rgba(140, 82, 208, 240), rgba(160, 100, 220, 235)), dark);
      music_note(p, cx, cy, k);
      break;
    case FileCategory::archive:
      draw_badge_square(p, x, y, s, pick(dark, rgba(170, 128, 68, 240), rgba(188, 148, 88, 235)), dark);
      zipper(p, y, s, cx, k);
      break;
    case FileCategory::pdf:
      draw_badge_square(p, x, y, s, rgba(220, 52, 52, 235), dark);
      // Without a font the badge stays blank; the code page does the same.
      if (font != nullptr) pdf_text(p, *font, x, y, s, k);
      break;
    case FileCategory::document:
      draw_doc_shape(p, x, y, s, pick(dark, rgba(66, 130, 222, 240), rgba(88, 152, 232, 235)), dark);
      text_lines(p, x, y, k, false, rgba(240, 246, 255, 210));
      break;
    case FileCategory::spreadsheet:
      draw_badge_square(p, x, y, s, pick(dark, rgba(42, 160, 96, 240), rgba(58, 180, 118, 235)), dark);
      grid(p, x, y, s, k);
      break;
    case FileCategory::presentation:
      draw_badge_square(p, x, y, s, pick(dark, rgba(222, 130, 48, 240), rgba(232, 148, 70, 235)), dark);
      bar_chart(p, x, y, s, k);
      break;
    case FileCategory::text:
      draw_doc_shape(p, x, y, s, pick(dark, rgba(250, 252, 255, 245), rgba(230, 234, 242, 230)), dark);
      text_lines(p, x, y, k, true, rgba(20, 24, 32, 180));
      break;
    case FileCategory::code:
      draw_doc_shape(p, x, y, s, pick(dark, rgba(228, 236, 252, 245), rgba(56, 68, 102, 240)), dark);
      if (font != nullptr) code_text(p, *font, x, y, s, k, dark);
      break;
    case FileCategory::other:
      draw_doc_shape(p, x, y, s, pick(dark, rgba(212, 220, 236, 240), rgba(156, 170, 196, 230)), dark);
      break;
    case FileCategory::folder:
      folder_icon(p, item, x, y, s, k, palette);
      break;
  }
}

}  // namespace quorvantel::modules::native_dock::render
