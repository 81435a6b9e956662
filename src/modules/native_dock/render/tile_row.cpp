/*
 * Paints the expanded dock's row from left to right on one canvas and reports where its tiles
 * landed. One x position and one index into the widths run through three stages in a fixed order:
 * shown items, the overflow tile, pending placeholders. For a shown item, its motion entry, if
 * there is one, sets size and lift before the drawing starts, and the state marks are then layered
 * under and over the tile. The palette pointer must be set, as it is dereferenced at once.
 */
#include "modules/native_dock/render/tile_row.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "modules/native_dock/render/icons.hpp"
#include "modules/native_dock/render/primitives.hpp"
#include "modules/native_dock/render/text.hpp"

namespace quorvantel::modules::native_dock::render {
namespace {

constexpr float kBand = 80;
constexpr float kGap = 8;

void stroke_rounded(Pixmap& p, float x, float y, float w, float h, float r, Color color, float width) {
  if (auto path = rounded_rect_path(x, y, w, h, r)) stroke_path_solid(p, *path, color, width);
}

// Stacks four widening translucent shapes under the lower three quarters of the tile to imitate a
// blurred shadow. At lift 1 and a palette alpha of 100 their alphas are 50, 28, 13 and 3, so it
// fades outwards.
void lift_shadow(Pixmap& p, float x, float ty, float side, float lift, const DockPalette& pal) {
  const float a = lift * static_cast<float>(pal.lift_shadow.a);
  const float cy = ty + 0.25f * side;
  const float h = 0.75f * side;
  // grow is twice dx, which keeps a layer centred on the tile horizontally. The height gets only
  // half of grow while dy pushes down, so the last layer ends 9.8 below the tile.
  struct Layer {
    float alpha, dx, dy, grow, radius;
  };
  const Layer layers[] = {{a * 0.5f, 1, 0.4f, 2, 13},
                          {a * 0.75f * 0.75f * 0.5f, 3, 1.2f, 6, 15},
                          {a * 0.5f * 0.5f * 0.5f, 5, 2, 10, 17},
                          {a * 0.25f * 0.25f * 0.5f, 7, 2.8f, 14, 19}};
  for (const auto& l : layers)
    fill_rounded_rect(p, x - l.dx, cy + l.dy, side + l.grow, h + l.grow / 2, l.radius, with_alpha(pal.lift_shadow, alpha_from(l.alpha)));
}

// The three squares overlap, so the glow is strongest next to the tile. A palette alpha of 90
// gives layers of 63, 42 and 21.
void selection_glow(Pixmap& p, float x, float ty, float side, const DockPalette& pal) {
  const float g = pal.selection_glow.a;
  if (g == 0) return;
  const float ds[] = {2, 4.5f, 7};
  const float as[] = {g * 0.7f, g * 2.0f / 3.0f * 0.7f, g * 1.0f / 3.0f * 0.7f};
  for (int i = 0; i < 3; ++i)
    fill_rounded_rect(p, x - ds[i], ty - ds[i], side + 2 * ds[i], side + 2 * ds[i], 12 + ds[i],
                 with_alpha(pal.selection_glow, alpha_from(as[i])));
}

void remove_badge(Pixmap& p, float cx, float cy, const DockPalette& pal) {
  fill_circle(p, cx, cy, 8, pal.remove_badge.color());
  const Color glyph = pal.badge_glyph_rgb.color(240);
  // Each pass draws one stroke of the cross, mirrored by sy. finish() consumes the builder, so
  // each pass needs its own.
  for (float sy : {1.0f, -1.0f}) {
    PathBuilder b;
    b.move_to(cx - 3.5f, cy - 3.5f * sy);
    b.line_to(cx + 3.5f, cy + 3.5f * sy);
    if (auto path = std::move(b).finish())
      p.stroke_path(*path, Paint{glyph, true}, Stroke{1.8f, 4, LineCap::butt}, Transform::identity(), nullptr);
  }
}

void arrival_dot(Pixmap& p, float x, float w, float y0, Instant arrived, Instant now, const DockPalette& pal) {
  const std::uint64_t t_ms = elapsed_ms(now, arrived);
  // Whole seconds are compared, so times up to 2999 ms get through. The fade is 0.5 at 1500 ms and
  // meets the 0.05 cutoff near 2850 ms.
  if (t_ms / 1000 > 2) return;
  const float a = std::min(std::max(0.0f, 1.0f - static_cast<float>(t_ms) / 3000.0f), 1.0f);
  if (a <= 0.05f) return;
  // 71 is just below a tile of 52, whose bottom edge lies at (80 - 52) / 2 + 52 = 66.
  fill_circle(p, x + w / 2, y0 + 71, 2.2f,
              with_alpha(pal.arrival_dot, alpha_from(static_cast<float>(pal.arrival_dot.a) * a)));
}

void overflow_tile(Pixmap& p, float x, float y0, float r, std::size_t count, bool hovered, const FontFace* font,
                   const DockPalette& pal) {
  // The inner measures are meant for a tile of 52 and scale with q: at r = 26 the front card is 10
  // x 12.
  const float q = r / 52;
  const float ty = (kBand - r) / 2 + y0;
  draw_tile(p, x, ty, r, hovered ? 1 : 0, 1, pal);
  const float cw = 20 * q, ch = 24 * q;
  const float cx0 = x + (r - cw) / 2;
  const float cy0 = ty + (r - ch) / 2;
  const float sa = pal.stack_card.a;
  auto card = [&](float dx, float dy, float share) {
    fill_rounded_rect(p, cx0 + dx * q, cy0 - dy * q, cw, ch, 2.5f * q,
                 with_alpha(pal.stack_card, static_cast<std::uint8_t>(std::clamp(sa * share, 0.0f, 255.0f))));
  };
  // Drawn back to front. dy is subtracted, so the fainter cards peek out above and to the right.
  card(5, 5, 0.4f);
  card(2.5f, 2.5f, 0.55f);
  card(0, 0, 1);
  if (font != nullptr) {
    const std::string label = "+" + std::to_string(count);
    const float size = 12 * q;
    const float tw = measure_text(*font, label, size);
    draw_text(p, *font, label, cx0 + (cw - tw) / 2, cy0 + (ch - size) / 2 - 1, size, pal.badge_glyph_rgb.color(), 1);
  }
}

}  // namespace

std::uint8_t alpha_from(float v) {
  if (!(v > 0)) return 0;  // NaN too
  // The cap comes before the cast because converting a float beyond the byte's range is undefined.
  return static_cast<std::uint8_t>(std::min(std::round(v), 255.0f));
}

TileRowResult paint_tile_row(Pixmap& canvas, const TileRowInput& in) {
  const DockPalette& pal = *in.palette;
  TileRowResult out;
  out.row_rects.reserve(in.shown_items.size());
  float x = in.xs;
  std::size_t k = 0;  // index into the widths
  // Tiles take their widths here in painting order, so a skipped or extra call would shift the
  // widths of all later tiles. 52 is used once the list runs out.
  auto next_width = [&]() { return k < in.widths.size() ? in.widths[k++] : 52.0f; };
  const bool motion_known = in.animation != nullptr && !in.animation->item_motion.empty();
  const bool any_busy = in.converting_ids != nullptr && !in.converting_ids->empty();
  const bool any_arrival = in.animation != nullptr && !in.animation->arrivals.empty();

  for (std::size_t i = 0; i < in.shown_items.size(); ++i) {
    const state::StashItem& item = in.shown_items[i];
    const float w = next_width();
    float v = 1, side = w, rise = 0, lift = 0;
    if (motion_known) {
      if (const auto it = in.animation->item_motion.find(item.id); it != in.animation->item_motion.end()) {
        const ItemMotion& m = it->second;
        const float a = std::min(1.0f, std::max(0.0f, m.appear));
        const float f = m.leave > 1 ? 0.0f : 1.0f - std::max(0.0f, m.leave);
        // Appearing and leaving multiply: appear 0.5 with leave 0.5 gives v = 0.25, and a size of
        // 52 is then drawn 13 wide.
        v = std::clamp(a * f, 0.0f, 1.0f);
        side = std::max(0.0f, m.size) * v;
        // Reduced motion zeroes the rise and with it the shadow, which needs a rise over 0.5, that
        // is a lift over 0.125.
        rise = in.reduced_motion ? 0.0f : m.lift * 4;
        lift = m.lift;
      }
    }
    const float ty = (kBand - side) / 2 + in.y0 - rise;
    const bool hovered = in.hovered_row == i;
    const bool busy = any_busy && in.converting_ids->contains(item.id);
    // Pushed even for a tile shrunk to nothing, so index i of the result matches shown_items.
    out.row_rects.push_back({x, in.y0, w, kBand});

    const float m = std::clamp(lift, 0.0f, 1.0f);
    // Shadow, glow and hover ring come before the tile, which then covers their middle.
    if (v > 0.01f && rise > 0.5f && m > 0.01f) lift_shadow(canvas, x, ty, side, m, pal);
    if (v > 0.01f && item.selected) selection_glow(canvas, x, ty, side, pal);
    if (hovered) {
      if (auto ring = rounded_rect_path(x - 4, ty - 4, side + 8, side + 8, 16)) {
        fill_path_solid(canvas, *ring, pal.hover_ring_fill.color());
        stroke_path_solid(canvas, *ring, pal.hover_ring_stroke.color(), 1.5f);
      }
    }
    draw_tile(canvas, x, ty, side, hovered ? 1 : 0, v, pal);
    if (in.thumbnails != nullptr)
      draw_kind_icon(canvas, file_category(item), &item, *in.thumbnails, in.font, x, ty, side, pal);
    if (v > 0.01f && item.selected) {
      stroke_rounded(canvas, x + 0.5f, ty + 0.5f, side - 1, side - 1, 12, pal.selection_ring.color(), 1.6f);
      stroke_rounded(canvas, x + 1.5f, ty + 1.5f, side - 3, side - 3, 11,
                     with_alpha(pal.selection_ring, static_cast<std::uint8_t>(pal.selection_ring.a / 3)), 1);
    }
    if (busy) {
      // The corner radius follows the side, 12 at 52. A busy item gets no remove badge, even while
      // hovered.
      fill_rounded_rect(canvas, x, ty, side, side, side * 12 / 52, pal.accent_rgb.color(pal.is_dark ? 110 : 140));
      draw_busy_spinner(canvas, x + side / 2, ty + side / 2, 0.28f * side, in.frame_counter, pal);
    } else if (hovered) {
      remove_badge(canvas, x + side - 6, ty + 4, pal);
    }
    if (any_arrival) {
      if (const auto it = in.animation->arrivals.find(item.id); it != in.animation->arrivals.end())
        arrival_dot(canvas, x, w, in.y0, it->second, in.now, pal);
    }
    // Advancing by the drawn side rather than w makes the followers close up as a tile shrinks.
    x = x + side + kGap;
  }

  // x is one gap past the last item, so a bar from x - 4.5 to x - 3.5 sits in the middle of that
  // gap.
  if (in.pending > 0 && !in.shown_items.empty()) fill_rounded_rect(canvas, x - 4.5f, in.y0 + 26, 1, 28, 0.5f, pal.divider.color());

  if (in.overflow_count) {
    const float r = next_width();
    overflow_tile(canvas, x, in.y0, r, *in.overflow_count, in.overflow_tile_hovered, in.font, pal);
    out.overflow_tile_rect = RowRect{x, in.y0, r, kBand};
    x = x + r + kGap;
  }

  for (std::size_t j = 0; j < in.pending; ++j) {
    const float w = next_width();
    const float ty = (kBand - w) / 2 + in.y0;
    draw_tile(canvas, x, ty, w, 0, 1, pal);
    draw_busy_spinner(canvas, x + w / 2, ty + w / 2, 0.32f * w, in.frame_counter, pal);
    x = x + w + kGap;
  }

  // Summed from the widths alone, so running motion does not change it: xs 10 and two widths of 52
  // give 130.
  float end = in.xs;
  for (float w : in.widths) end += w + kGap;
  out.row_end = end;
  return out;
}

}  // namespace quorvantel::modules::native_dock::render
