#pragma once
// The dock's colours: a light and a dark scheme of fixed colours combined with the accent,
// a panel base that can be tinted toward a custom colour, and the panel opacity. Built whole
// from the preferences and the system theme; never edited in place.

#include <cstdint>
#include <optional>

#include "modules/native_dock/render/raster.hpp"
#include "preferences/enums.hpp"
#include "preferences/general.hpp"
#include "preferences/rgb.hpp"

namespace quorvantel::modules::native_dock::render {

// Straight (not premultiplied) channels, red first, so an entry read as a little-endian
// 32-bit value is a Color.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  constexpr Color color() const { return rgba(r, g, b, a); }
  bool operator==(const Rgba&) const = default;
};

struct RgbBytes {
  std::uint8_t r = 0, g = 0, b = 0;
  constexpr Color color(std::uint8_t alpha = 255) const { return rgba(r, g, b, alpha); }
  bool operator==(const RgbBytes&) const = default;
};

struct DockPalette {
  bool is_dark = false;
  Rgba panel_fill;
  Rgba panel_border;
  // The tile colours, indexed by draw_tile: keep these two together and in this order.
  Rgba tile_fill;
  Rgba tile_fill_active;
  Rgba hover_ring_fill;
  Rgba hover_ring_stroke;
  Rgba menu_fill;
  Rgba menu_border;
  Rgba menu_hover_fill;
  RgbBytes text_rgb;
  RgbBytes danger_text_rgb;
  Rgba spinner_track;
  Rgba spinner_arc;
  Rgba menu_dots;
  Rgba remove_badge;
  RgbBytes badge_glyph_rgb;
  Rgba empty_disc;
  Rgba empty_plus;
  Rgba stack_card;
  Rgba panel_shadow;
  Rgba top_highlight;
  Rgba divider;
  Rgba arrival_dot;
  Rgba card_fill;
  Rgba card_border;
  RgbBytes secondary_text_rgb;
  Rgba lift_shadow;
  Rgba selection_ring;
  Rgba selection_glow;
  RgbBytes accent_rgb;

  static constexpr std::uint8_t kTileColorCount = 2;
  // Tile colour number `index` (0 resting, 1 hovered or highlighted); none past them.
  std::optional<Rgba> tile_color(std::uint8_t index) const;

  // A pure function of its inputs.
  static DockPalette build(preferences::ThemeMode theme, bool system_dark, RgbBytes accent, float opacity,
                           std::optional<preferences::Rgb> tint, float tint_strength);
  // From the `general` settings: their theme, opacity and tint, and their own accent when they
  // have one, else the system's.
  static DockPalette for_settings(const preferences::GeneralSettings& general, bool system_dark,
                                  RgbBytes system_accent);
};

// The fallback accent when the system gives none.
inline constexpr RgbBytes kDefaultAccent{10, 132, 255};

}  // namespace quorvantel::modules::native_dock::render
