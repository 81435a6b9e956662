/*
 * Paints one dock frame and returns it with the rectangles of its tiles and menu parts. Tile
 * widths are measured first, because the canvas size depends on them; the parts are then painted
 * back to front, so a later step covers an earlier one. The body hangs from the bottom edge of the
 * canvas, and menu and card height only add room above it. During a show or hide the finished
 * picture is drawn again, scaled and faded, into a second canvas. Each call needs a palette, and
 * each one that is not peeking a render cache.
 */
#include "modules/native_dock/render/frame_painter.hpp"

#include <algorithm>
#include <cmath>

#include "modules/native_dock/layout.hpp"
#include "modules/native_dock/render/hover_card.hpp"
#include "modules/native_dock/render/primitives.hpp"
#include "modules/native_dock/render/text.hpp"
#include "util/saturate.hpp"

namespace quorvantel::modules::native_dock::render {
namespace {

constexpr float kBand = 80;
constexpr float kMargin = 28;
constexpr float kInset = 14;
constexpr float kMenuWidth = 190;
constexpr float kEntry = 34;

// The pill has no tiles or menu, so its rectangles stay empty, and its canvas is a fresh pixmap of
// fixed size that never touches the render cache.
std::optional<DockFrame> paint_pill(const DockPalette& pal) {
  auto canvas = Pixmap::create(152, 58);
  if (!canvas) return std::nullopt;
  const float s = pal.panel_shadow.a;
  for (int j = 0; j < 2; ++j) {
    const float k = 1.0f - 0.5f * static_cast<float>(j);
    const std::uint8_t a = alpha_from(k * k * s * 0.5f);
    if (a == 0) continue;
    const float g = 1.0f + 1.5f * static_cast<float>(j);
    fill_rounded_rect(*canvas, 12 - g, 40 - g + 1, 128 + 2 * g, 6 + 2 * g, 3 + g, with_alpha(pal.panel_shadow, a));
  }
  fill_rounded_rect(*canvas, 12, 40, 128, 6, 3, pal.accent_rgb.color(205));
  DockFrame frame{std::move(*canvas), {}, {}, {}, std::nullopt, 152, 58, 12, 12, 128};
  return frame;
}

// Builds or reuses the shadow image and draws it under the body; under the cache's lock.
void body_shadow(Pixmap& canvas, RenderCache& cache, float x0, float y0, float cw, const DockPalette& pal) {
  const float a = pal.panel_shadow.a;
  const std::uint32_t key = shadow_width_key(cw);
  const Color colour = pal.panel_shadow.color();
  // Held until the drawing is done, because `cached` refers into the cache and another thread
  // could otherwise replace the image while it is being read.
  std::lock_guard lock(cache.mutex);
  auto& cached = cache.body_shadow;
  if (!cache.select_shadow(key, colour)) {
    // The outermost layer grows by 11 and sits 5 lower, so it covers x 5 to key + 27 and y 10 to
    // 112, inside the image. If the image can't be made the slot is not filled here, and an empty
    // slot means a frame without a shadow.
    if (auto image = Pixmap::create(key + 40, 117)) {
      const float k = static_cast<float>(key);
      for (int j = 0; j < 6; ++j) {
        const float g = 2.0f * static_cast<float>(j) + 1;
        const float f = 1.0f - static_cast<float>(j) / 6.0f;
        const std::uint8_t la = alpha_from(f * f * a / 3);
        fill_rounded_rect(*image, 16 - g, 16 - g + 5, k + 2 * g, 80 + 2 * g, 22 + g, with_alpha(pal.panel_shadow, la));
      }
      cached = BodyShadow{std::move(*image), key, colour};
    }
  }
  if (!cached) return;
  // The image's shape is up to 8 pixels wider than the body, so half the excess goes to each side.
  // A body of 268 at x0 28 has key 272, which gives 28 - 16 - 2 = 10. Whole pixels let nearest
  // sampling copy the image unblurred.
  const float dx = std::round(x0 - 16 - (static_cast<float>(cached->width_key) - cw) / 2);
  const float dy = std::round(y0 - 16);
  canvas.draw_pixmap(cached->image, PixmapPaint{1, FilterQuality::nearest}, Transform::scale_translate(1, 1, dx, dy),
                     nullptr);
}

void paint_menu(Pixmap& canvas, const DockFrameInput& in, float x0, float y0, float w, std::vector<RowRect>& rects) {
  const DockPalette& pal = *in.palette;
  const std::size_t entries = in.menu_labels.size();
  const float p = std::clamp(in.animation != nullptr ? in.animation->menu_opacity : 1.0f, 0.0f, 1.0f);
  const float mh0 = kEntry * static_cast<float>(entries) + 12;
  float mx = 0;
  // An item menu is centred on its tile's nominal slot, 60 per row with a 52 wide tile, then kept
  // 28 from both edges. With x0 28, row 3 gives 28 + 14 + 180 + 26 - 95 = 153, which a canvas 324
  // wide limits to 106.
  if (in.open_menu == MenuKind::item) {
    // W >= 246 keeps the range 28..W - 218 from being empty.
    mx = std::clamp(x0 + kInset + 60 * static_cast<float>(in.menu_row) + 26 - 95, 28.0f, std::max(w - 218, 28.0f));
  } else {
    mx = (w - kMenuWidth) / 2;
  }
  // The menu ends 8 above the body when fully open and sits up to 4 lower while it fades; the
  // returned rectangles move with it.
  const float my = y0 - 8 - mh0 + (1 - p) * 4;
  if (auto frame = rounded_rect_path(mx, my, kMenuWidth, mh0, 14)) {
    fill_path_solid(canvas, *frame, scale_alpha(pal.menu_fill.color(), p));
    stroke_path_solid(canvas, *frame, scale_alpha(pal.menu_border.color(), p), 1);
  }
  rects.reserve(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    const float yi = my + 6 + kEntry * static_cast<float>(i);
    rects.push_back({mx, yi, kMenuWidth, kEntry});
    if (in.hovered_menu_entry == i) fill_rounded_rect(canvas, mx + 4, yi + 2, 182, 30, 8, scale_alpha(pal.menu_hover_fill.color(), p));
    if (in.font != nullptr) {
      const std::string& label = in.menu_labels[i];
      // The danger colour is chosen by exact label text, so rewording either label elsewhere loses
      // it here.
      const bool danger = label == "Release" || label == "Delete File";
      draw_text(canvas, *in.font, label, mx + 16, yi + 9, 14, (danger ? pal.danger_text_rgb : pal.text_rgb).color(), p);
    }
  }
}

}  // namespace

std::uint32_t shadow_width_key(float body_width) {
  // Rounds up to a step of 8 so that small width changes reuse one shadow image: 264 up to just
  // below 272 all give 272.
  const std::uint32_t w = util::saturating_trunc<std::uint32_t>(body_width);
  return (w & ~7u) + 8;
}

std::optional<DockFrame> paint_dock_frame(const DockFrameInput& in) {
  const DockPalette& pal = *in.palette;
  if (in.peeking) return paint_pill(pal);
  RenderCache& cache = *in.render_cache;
  static const DockAnimation still;
  const DockAnimation& anim = in.animation != nullptr ? *in.animation : still;

  // 1. Tile counts.
  const std::size_t n_items = in.items.size();
  const TileCounts counts = tile_counts(n_items, in.slot_limit);
  const std::size_t n = counts.shown + (counts.overflow ? 1 : 0) + in.pending;
  const std::span<const state::StashItem> shown = in.items.first(counts.shown);
  const bool active = in.open_menu == MenuKind::none && in.pointer_x > -500;

  // 2. Provisional body width.
  float cw = 268;
  if (n > 0) {
    // The canvas width needs the tile widths, yet the tiles' true origin needs the canvas width.
    // This first pass breaks the circle by assuming the row starts at 28 + 14 = 42, as it does
    // when the canvas is exactly the body plus margins.
    const auto widths = tile_widths(row_heights(cache, n, 42, in.pointer_x, active), in.items, counts.shown,
                                    counts.overflow, in.pending, anim, in.reduced_motion);
    float sum = 0;
    for (float w : widths) sum += w;
    // Eight between neighbouring tiles and 72 for the rest of the body: three tiles of 52 give 156
    // + 16 + 72 = 244.
    cw = sum + 8 * static_cast<float>(n - 1) + 72;
  }

  // 3. Canvas size.
  const float mh = in.menu_labels.empty() ? 0 : kEntry * static_cast<float>(in.menu_labels.size()) + 12 + 8;
  const float ch = anim.tooltip_height > 0 ? anim.tooltip_height + 8 : 0;
  const auto height = util::saturating_trunc<std::uint32_t>(136 + mh + ch);
  // At least 246, which is a 190 wide menu with 28 on each side; the clamp in paint_menu relies on
  // it.
  const auto width = util::saturating_trunc<std::uint32_t>(std::max(cw + 56, 246.0f));

  // 4. Canvas.
  auto canvas_opt = cache.take_canvas(width, height);
  if (!canvas_opt) return std::nullopt;
  Pixmap canvas = std::move(*canvas_opt);
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);

  // 5, 6. Body position and the final tile widths.
  const float x0 = (w - cw) / 2;
  const float y0 = h - kMargin - kBand;
  std::vector<float> widths;
  // Measured again from the real origin, which moves when the minimum width or truncation changed
  // the canvas; cw keeps its provisional value.
  if (n > 0)
    widths = tile_widths(row_heights(cache, n, x0 + kInset, in.pointer_x, active), in.items, counts.shown,
                         counts.overflow, in.pending, anim, in.reduced_motion);

  // 7. Shadow.
  if (pal.panel_shadow.a != 0) body_shadow(canvas, cache, x0, y0, cw, pal);

  // 8. Body.
  if (auto body = rounded_rect_path(x0, y0, cw, kBand, 22)) {
    fill_path_solid(canvas, *body, pal.panel_fill.color());
    stroke_path_solid(canvas, *body, pal.panel_border.color(), 1);
  }

  // 9. Gloss.
  if (pal.top_highlight.a != 0) {
    fill_rounded_rect(canvas, x0 + 22, y0 + 1, cw - 44, 1.5f, 0.8f, pal.top_highlight.color());
    fill_rounded_rect(canvas, x0 + 28, y0 + 2.5f, cw - 56, 0.8f, 0.4f,
                 with_alpha(pal.top_highlight, alpha_from(0.4f * static_cast<float>(pal.top_highlight.a))));
  }

  // 10. Accent flash.
  if (anim.flash_started_at && !in.reduced_motion) {
    const std::uint64_t t = elapsed_ms(in.now, *anim.flash_started_at);
    if (t < kFlashMs) {
      // Fades with the square of the time left: at 210 ms f is 0.5 and the value is 27.5, down
      // from 110 at the start. The min keeps f from going negative should kFlashMs exceed 420.
      const float f = 1.0f - std::min(1.0f, static_cast<float>(t) / 420.0f);
      const std::uint8_t a = alpha_from(f * f * 110);
      if (a >= 3) {
        if (auto ring = rounded_rect_path(x0 + 0.5f, y0 + 0.5f, cw - 1, 79, 21.5f))
          stroke_path_solid(canvas, *ring, pal.accent_rgb.color(a), 1.4f);
      }
    }
  }

  DockFrame frame{Pixmap{}, {}, {}, {}, std::nullopt, width, height, x0, y0, cw};

  // 11. Menu.
  if (!in.menu_labels.empty()) paint_menu(canvas, in, x0, y0, w, frame.menu_rects);

  // 12. Tiles, or the empty sign.
  float xe = 0;
  if (n > 0) {
    TileRowInput row;
    row.xs = x0 + kInset;
    row.y0 = y0;
    row.widths = widths;
    row.shown_items = shown;
    if (counts.overflow) row.overflow_count = counts.hidden;
    row.pending = in.pending;
    row.hovered_row = in.hovered_row;
    row.overflow_tile_hovered = in.overflow_tile_hovered;
    row.converting_ids = in.converting_ids;
    row.animation = &anim;
    row.now = in.now;
    row.reduced_motion = in.reduced_motion;
    row.thumbnails = in.thumbnails;
    row.font = in.font;
    row.palette = &pal;
    row.frame_counter = in.frame_counter;
    TileRowResult r = paint_tile_row(canvas, row);
    frame.row_rects = std::move(r.row_rects);
    frame.overflow_tile_rect = r.overflow_tile_rect;
    xe = r.row_end;
  } else {
    const float cx = x0 + cw / 2, cy = y0 + 40;
    fill_circle(canvas, cx, cy, 20, pal.empty_disc.color());
    fill_rounded_rect(canvas, cx - 9, cy - 1.5f, 18, 3, 1.5f, pal.empty_plus.color());
    fill_rounded_rect(canvas, cx - 1.5f, cy - 9, 3, 18, 1.5f, pal.empty_plus.color());
    // The 36 wide button then ends 14 short of the body's right edge, the same inset as on the
    // left.
    xe = x0 + cw - 50;
  }

  // 13. Menu button.
  frame.menu_button_rect = {xe, y0 + 22, 36, 36};
  for (int k = -1; k <= 1; ++k) fill_circle(canvas, xe + 18 + 7 * static_cast<float>(k), y0 + 40, 2.5f, pal.menu_dots.color());

  // 14. Hover card.
  if (anim.tooltip_opacity > 0.005f && anim.tooltip_row && *anim.tooltip_row < n_items && in.thumbnails != nullptr) {
    const state::StashItem& item = in.items[*anim.tooltip_row];
    const bool busy = in.converting_ids != nullptr && in.converting_ids->contains(item.id);
    if (!busy)
      paint_hover_card(canvas, item, x0 + kInset + 60 * static_cast<float>(*anim.tooltip_row), 52, y0, width, in.font,
                       *in.thumbnails, anim.tooltip_opacity, in.quicklook_held, pal);
  }

  // 15. Show/hide zoom and fade.
  if (!in.reduced_motion) {
    const float p = anim.progress_at(in.now);
    if (p < 0.999f) {
      const float pc = std::clamp(p, 0.0f, 1.0f);
      // Progress 0.5 gives e = 0.875 while showing and 0.125 while hiding, so the scale is 0.9875
      // or 0.9125. Other phases stay linear.
      float e = pc;
      if (anim.phase == DockAnimationPhase::showing)
        e = 1 - (1 - pc) * (1 - pc) * (1 - pc);
      else if (anim.phase == DockAnimationPhase::hiding)
        e = pc * pc * pc;
      const float s = std::clamp(0.9f + (1.0f - 0.9f) * e, 0.001f, 1.0f);
      const float o = std::clamp(e, 0.0f, 1.0f);
      // The finished picture is the source of the scaled copy, so the copy needs a canvas of its
      // own. The translation cx - s * cx keeps the body's centre in place, and the returned
      // rectangles stay those of the unscaled layout.
      auto second = cache.take_canvas(width, height);
      if (!second) {
        cache.give_back(std::move(canvas));
        return std::nullopt;
      }
      const float cx = x0 + cw / 2, cy = y0 + 40;
      second->draw_pixmap(canvas, PixmapPaint{o, FilterQuality::bilinear},
                          Transform::scale_translate(s, s, cx - s * cx, cy - s * cy), nullptr);
      cache.give_back(std::move(canvas));
      canvas = std::move(*second);
    }
  }

  frame.canvas = std::move(canvas);
  return frame;
}

}  // namespace quorvantel::modules::native_dock::render
