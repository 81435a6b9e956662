/*
 * Turns the general settings, the system theme and the system accent into one finished
 * DockPalette. for_settings chooses the accent and hands over to build, which settles light or
 * dark once, copies the fixed colours out of tables through member pointers, puts the accent under
 * the alphas of a third table, and derives the panel, menu and card fills from a base that may be
 * tinted. Drawing code later asks tile_color for a tile's fill by number.
 */
#include "modules/native_dock/render/palette.hpp"

#include <algorithm>
#include <cmath>

namespace quorvantel::modules::native_dock::render {
namespace {

// Nearest integer, halves away from zero, within 0..255.
std::uint8_t round_byte(float v) {
  // std::clamp hands a NaN back unchanged, and converting that to an integer is undefined, so it
  // is caught first.
  if (std::isnan(v)) return 0;
  return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
}

constexpr Rgba with_alpha(RgbBytes c, std::uint8_t a) { return {c.r, c.g, c.b, a}; }

// The blend weight is 1.6 times the strength, held to 0.95 so that some of the base remains:
// strength 0.25 gives weight 0.4, and a tint channel of 200 over a base of 30 gives 80 + 18 = 98.
RgbBytes tinted_base(RgbBytes base, std::optional<preferences::Rgb> tint, float strength) {
  if (!tint) return base;
  const float s = std::clamp(strength, 0.0f, 0.6f);
  // The negated test also catches a NaN strength, which passes through the clamp, and leaves the
  // base untinted.
  if (!(s > 0)) return base;
  const float w = std::min(s * 1.6f, 0.95f);
  auto mix = [w](std::uint8_t t, std::uint8_t b) { return round_byte(t * w + b * (1 - w)); };
  return {mix(tint->red, base.r), mix(tint->green, base.g), mix(tint->blue, base.b)};
}

}  // namespace

std::optional<Rgba> DockPalette::tile_color(std::uint8_t index) const {
  if (index == 0) return tile_fill;
  if (index == 1) return tile_fill_active;
  return std::nullopt;
}

namespace {

// The scheme's fixed colours, light and dark.
struct FixedEntry {
  Rgba DockPalette::*field;
  Rgba light, dark;
};
constexpr Rgba ink(std::uint8_t a) { return {20, 22, 30, a}; }
constexpr Rgba white(std::uint8_t a) { return {255, 255, 255, a}; }
// An Rgba field that is in none of the tables and is not set in build keeps its default, fully
// transparent black.
constexpr FixedEntry kFixed[] = {
    {&DockPalette::panel_border, ink(18), white(14)},
    {&DockPalette::tile_fill, ink(8), white(10)},
    {&DockPalette::menu_border, ink(30), white(20)},
    {&DockPalette::spinner_track, ink(40), white(30)},
    {&DockPalette::menu_dots, {90, 92, 100, 200}, {170, 170, 180, 150}},
    {&DockPalette::remove_badge, {220, 55, 55, 235}, {239, 68, 68, 230}},
    {&DockPalette::empty_disc, ink(15), white(10)},
    {&DockPalette::empty_plus, ink(90), white(55)},
    {&DockPalette::stack_card, {210, 215, 225, 230}, {80, 92, 110, 200}},
    {&DockPalette::panel_shadow, {18, 24, 38, 60}, {0, 0, 0, 110}},
    {&DockPalette::top_highlight, white(110), white(36)},
    {&DockPalette::divider, ink(28), white(22)},
    {&DockPalette::card_border, ink(28), white(20)},
    {&DockPalette::lift_shadow, {18, 24, 38, 45}, {0, 0, 0, 95}},
};

struct FixedRgbEntry {
  RgbBytes DockPalette::*field;
  RgbBytes light, dark;
};
constexpr FixedRgbEntry kFixedRgb[] = {
    {&DockPalette::text_rgb, {28, 30, 38}, {230, 232, 238}},
    {&DockPalette::danger_text_rgb, {200, 40, 40}, {255, 110, 110}},
    {&DockPalette::badge_glyph_rgb, {255, 255, 255}, {255, 255, 255}},
    {&DockPalette::secondary_text_rgb, {108, 112, 124}, {168, 174, 188}},
};

// The accent at a scheme's alpha.
struct AccentEntry {
  Rgba DockPalette::*field;
  std::uint8_t light, dark;
};
constexpr AccentEntry kAccented[] = {
    {&DockPalette::tile_fill_active, 38, 48}, {&DockPalette::hover_ring_fill, 40, 40},
    {&DockPalette::hover_ring_stroke, 100, 90}, {&DockPalette::menu_hover_fill, 32, 50},
    {&DockPalette::spinner_arc, 235, 235},     {&DockPalette::arrival_dot, 225, 215},
    {&DockPalette::selection_ring, 245, 235},  {&DockPalette::selection_glow, 56, 64},
};

}  // namespace

DockPalette DockPalette::build(preferences::ThemeMode theme, bool system_dark, RgbBytes a, float opacity,
                               std::optional<preferences::Rgb> tint, float tint_strength) {
  using preferences::ThemeMode;
  const bool dark = theme == ThemeMode::dark || (theme == ThemeMode::system && system_dark);
  const RgbBytes base = tinted_base(dark ? RgbBytes{30, 30, 36} : RgbBytes{252, 252, 253}, tint, tint_strength);
  // fmax/fmin: an opacity that is not a number becomes the lower bound.
  const float op = std::fmin(std::fmax(opacity, 0.4f), 1.0f);

  DockPalette p;
  p.is_dark = dark;
  for (const auto& e : kFixed) p.*e.field = dark ? e.dark : e.light;
  for (const auto& e : kFixedRgb) p.*e.field = dark ? e.dark : e.light;
  for (const auto& e : kAccented) p.*e.field = with_alpha(a, dark ? e.dark : e.light);
  p.accent_rgb = a;
  // Opacity scales the panel and card alphas but not the menu's. At the lowest opacity, 0.4, the
  // dark panel gets 83.6, rounded to 84, and the card 96; at 1 they get 209 and 240.
  p.panel_fill = with_alpha(base, round_byte((dark ? 209.0f : 199.0f) * op));
  p.menu_fill = with_alpha(base, dark ? 238 : 240);
  p.card_fill = with_alpha(base, round_byte(240 * op));
  return p;
}

DockPalette DockPalette::for_settings(const preferences::GeneralSettings& general, bool system_dark,
                                      RgbBytes system_accent) {
  const auto& own = general.customAccent;
  const RgbBytes accent = own ? RgbBytes{own->red, own->green, own->blue} : system_accent;
  return build(general.theme, system_dark, accent, general.backgroundOpacity, general.customTint,
               general.customTintStrength);
}

}  // namespace quorvantel::modules::native_dock::render
