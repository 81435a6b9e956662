/*
 * Checks how the dock's colours are derived from theme, system scheme, accent, opacity and tint.
 * Most tests call DockPalette::build directly with one input varied, and one goes through
 * for_settings and expects the same result as build. The opacity and tint tables hold the limits
 * of each input, while the long table pins the light and dark colours entry by entry. The last
 * test guards the memory layout, on which reading entries as packed words depends.
 */
#include "modules/native_dock/render/palette.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace quorvantel::modules::native_dock::render {
namespace {

using preferences::ThemeMode;
constexpr RgbBytes kAccent{0, 120, 215};

TEST(DockPalette, SchemeChoice) {
  struct Case {
    ThemeMode theme;
    bool system_dark;
    bool dark;
  };
  // An explicit theme is paired with the opposite system setting to show that the system is
  // ignored; only ThemeMode::system follows it.
  const Case cases[] = {{ThemeMode::dark, false, true},
                        {ThemeMode::light, true, false},
                        {ThemeMode::system, true, true},
                        {ThemeMode::system, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(DockPalette::build(c.theme, c.system_dark, kAccent, 1, std::nullopt, 0).is_dark, c.dark);
  }
}

TEST(DockPalette, OpacityIsClampedBeforeTheAlphas) {
  struct Case {
    float opacity;
    std::uint8_t light_panel, dark_panel, card;
  };
  // Opacity is held between 0.4 and 1 and then multiplies the full alphas 199, 209 and 240. So 0.2
  // acts as 0.4, giving 79.6, 83.6 and 96, rounded to 80, 84 and 96, and 1.5 acts as 1. At 0.94
  // the products are 187.1, 196.5 and 225.6. NaN must end at the lower limit, as it would
  // otherwise pass through ordinary comparisons and reach the conversion to a byte.
  const Case cases[] = {{0.2f, 80, 84, 96}, {1.5f, 199, 209, 240}, {0.94f, 187, 196, 226}, {NAN, 80, 84, 96}};
  for (const Case& c : cases) {
    auto light = DockPalette::build(ThemeMode::light, false, kAccent, c.opacity, std::nullopt, 0);
    auto dark = DockPalette::build(ThemeMode::dark, false, kAccent, c.opacity, std::nullopt, 0);
    EXPECT_EQ(light.panel_fill.a, c.light_panel) << c.opacity;
    EXPECT_EQ(dark.panel_fill.a, c.dark_panel) << c.opacity;
    EXPECT_EQ(light.card_fill.a, c.card) << c.opacity;
    EXPECT_EQ(dark.card_fill.a, c.card) << c.opacity;
  }
}

TEST(DockPalette, TintOfTheBase) {
  struct Case {
    ThemeMode theme;
    std::optional<preferences::Rgb> tint;
    float strength;
    RgbBytes base;
  };
  const Case cases[] = {
      {ThemeMode::light, preferences::Rgb{255, 0, 0}, 1.0f, {255, 13, 13}},    // s 0.6, w 0.95
      {ThemeMode::light, preferences::Rgb{255, 0, 0}, 0.0f, {252, 252, 253}},  // strength 0: unchanged
      {ThemeMode::light, preferences::Rgb{255, 0, 0}, -1.0f, {252, 252, 253}},
      {ThemeMode::light, std::nullopt, 0.5f, {252, 252, 253}},
      {ThemeMode::dark, std::nullopt, 0.5f, {30, 30, 36}},
      // w = 0.16: 0 x 0.16 + 30 x 0.84 = 25.2, 200 x 0.16 + 36 x 0.84 = 62.24
      {ThemeMode::dark, preferences::Rgb{0, 0, 200}, 0.1f, {25, 25, 62}},
  };
  for (const Case& c : cases) {
    auto p = DockPalette::build(c.theme, false, kAccent, 1, c.tint, c.strength);
    // Menu, panel and card share one tinted base and differ in alpha, so all three are checked
    // against the same colour.
    EXPECT_EQ((RgbBytes{p.menu_fill.r, p.menu_fill.g, p.menu_fill.b}), c.base) << c.strength;
    EXPECT_EQ((RgbBytes{p.panel_fill.r, p.panel_fill.g, p.panel_fill.b}), c.base);
    EXPECT_EQ((RgbBytes{p.card_fill.r, p.card_fill.g, p.card_fill.b}), c.base);
  }
}

TEST(DockPalette, FixedAndAccentEntries) {
  // Opacity 1 and no tint, so that the table holds the unscaled values.
  auto light = DockPalette::build(ThemeMode::light, false, kAccent, 1, std::nullopt, 0);
  auto dark = DockPalette::build(ThemeMode::dark, false, kAccent, 1, std::nullopt, 0);
  struct Case {
    const char* name;
    Rgba light_value, light_expected, dark_value, dark_expected;
  };
  // Entries with 0, 120, 215 take their colour from the accent and have only an alpha of their
  // own; the others are fixed per scheme. A new accent must therefore change the first kind and
  // leave the second alone.
  const Case cases[] = {
      {"panel_border", light.panel_border, {20, 22, 30, 18}, dark.panel_border, {255, 255, 255, 14}},
      {"tile_fill", light.tile_fill, {20, 22, 30, 8}, dark.tile_fill, {255, 255, 255, 10}},
      {"tile_fill_active", light.tile_fill_active, {0, 120, 215, 38}, dark.tile_fill_active, {0, 120, 215, 48}},
      {"hover_ring_fill", light.hover_ring_fill, {0, 120, 215, 40}, dark.hover_ring_fill, {0, 120, 215, 40}},
      {"hover_ring_stroke", light.hover_ring_stroke, {0, 120, 215, 100}, dark.hover_ring_stroke, {0, 120, 215, 90}},
      {"menu_fill", light.menu_fill, {252, 252, 253, 240}, dark.menu_fill, {30, 30, 36, 238}},
      {"menu_border", light.menu_border, {20, 22, 30, 30}, dark.menu_border, {255, 255, 255, 20}},
      {"menu_hover_fill", light.menu_hover_fill, {0, 120, 215, 32}, dark.menu_hover_fill, {0, 120, 215, 50}},
      {"spinner_track", light.spinner_track, {20, 22, 30, 40}, dark.spinner_track, {255, 255, 255, 30}},
      {"spinner_arc", light.spinner_arc, {0, 120, 215, 235}, dark.spinner_arc, {0, 120, 215, 235}},
      {"menu_dots", light.menu_dots, {90, 92, 100, 200}, dark.menu_dots, {170, 170, 180, 150}},
      {"remove_badge", light.remove_badge, {220, 55, 55, 235}, dark.remove_badge, {239, 68, 68, 230}},
      {"empty_disc", light.empty_disc, {20, 22, 30, 15}, dark.empty_disc, {255, 255, 255, 10}},
      {"empty_plus", light.empty_plus, {20, 22, 30, 90}, dark.empty_plus, {255, 255, 255, 55}},
      {"stack_card", light.stack_card, {210, 215, 225, 230}, dark.stack_card, {80, 92, 110, 200}},
      {"panel_shadow", light.panel_shadow, {18, 24, 38, 60}, dark.panel_shadow, {0, 0, 0, 110}},
      {"top_highlight", light.top_highlight, {255, 255, 255, 110}, dark.top_highlight, {255, 255, 255, 36}},
      {"divider", light.divider, {20, 22, 30, 28}, dark.divider, {255, 255, 255, 22}},
      {"arrival_dot", light.arrival_dot, {0, 120, 215, 225}, dark.arrival_dot, {0, 120, 215, 215}},
      {"card_border", light.card_border, {20, 22, 30, 28}, dark.card_border, {255, 255, 255, 20}},
      {"lift_shadow", light.lift_shadow, {18, 24, 38, 45}, dark.lift_shadow, {0, 0, 0, 95}},
      {"selection_ring", light.selection_ring, {0, 120, 215, 245}, dark.selection_ring, {0, 120, 215, 235}},
      {"selection_glow", light.selection_glow, {0, 120, 215, 56}, dark.selection_glow, {0, 120, 215, 64}},
  };
  // The name is printed on failure because the values alone would not tell which entry is wrong.
  for (const Case& c : cases) {
    EXPECT_EQ(c.light_value, c.light_expected) << c.name;
    EXPECT_EQ(c.dark_value, c.dark_expected) << c.name;
  }
  EXPECT_EQ(light.text_rgb, (RgbBytes{28, 30, 38}));
  EXPECT_EQ(dark.text_rgb, (RgbBytes{230, 232, 238}));
  EXPECT_EQ(light.danger_text_rgb, (RgbBytes{200, 40, 40}));
  EXPECT_EQ(dark.danger_text_rgb, (RgbBytes{255, 110, 110}));
  EXPECT_EQ(light.secondary_text_rgb, (RgbBytes{108, 112, 124}));
  EXPECT_EQ(dark.secondary_text_rgb, (RgbBytes{168, 174, 188}));
  EXPECT_EQ(dark.badge_glyph_rgb, (RgbBytes{255, 255, 255}));
  EXPECT_EQ(dark.accent_rgb, kAccent);
}

// The general settings' own accent wins over the system's; without one the system's is used.
TEST(DockPalette, AccentFromTheSettings) {
  struct Case {
    std::optional<preferences::Rgb> own;
    RgbBytes accent;
  };
  const Case cases[] = {{std::nullopt, kAccent}, {preferences::Rgb{255, 159, 10}, {255, 159, 10}}};
  for (const Case& c : cases) {
    // Every setting differs from the plain values used above, so one that for_settings failed to
    // pass on would show in the comparison below.
    preferences::GeneralSettings general;
    general.theme = ThemeMode::dark;
    general.customAccent = c.own;
    general.backgroundOpacity = 0.5f;
    general.customTint = preferences::Rgb{255, 0, 0};
    general.customTintStrength = 0.3f;
    const auto p = DockPalette::for_settings(general, false, kAccent);
    EXPECT_EQ(p.accent_rgb, c.accent);
    // The ring is an entry derived from the accent, so it shows that the chosen accent is used for
    // the derived colours too and not just stored.
    EXPECT_EQ(p.selection_ring, (Rgba{c.accent.r, c.accent.g, c.accent.b, 235}));
    // Everything else comes from the same settings as before.
    auto same = DockPalette::build(ThemeMode::dark, false, c.accent, 0.5f, general.customTint, 0.3f);
    // Compares the whole object, so fields added later are covered without a change here. It works
    // only as long as every byte, padding included, comes out the same from both calls.
    EXPECT_EQ(std::memcmp(&p, &same, sizeof p), 0);
  }
}

TEST(DockPalette, EntriesReadAsLittleEndianWordsAreColours) {
  auto p = DockPalette::build(ThemeMode::light, false, kAccent, 1, std::nullopt, 0);
  std::uint32_t word;
  // memcpy reads the four bytes as a word without breaking the aliasing rules. Equality with
  // color() ties the order of the entry's bytes in memory to that of the packed colour.
  std::memcpy(&word, &p.remove_badge, 4);
  EXPECT_EQ(word, p.remove_badge.color());
  EXPECT_EQ(p.remove_badge.color(), rgba(220, 55, 55, 235));
  // The tile colours sit side by side, resting first.
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&p.tile_fill) + 4,
            reinterpret_cast<const std::uint8_t*>(&p.tile_fill_active));
}

}  // namespace
}  // namespace quorvantel::modules::native_dock::render
