/*
 * Checks the icons from SVG text or embedded image to RGBA pixels, and then their delivery to the
 * window and the tray. The raster tests draw tiny documents through draw() and read single pixels
 * with at(), mostly at one pixel per user unit so that the expected coverage can be worked out by
 * hand. The delivery tests run apply_to against Targets, which records what arrives and answers as
 * told, while a log capture collects the warnings. Throughout, a failure in one half must not keep
 * the other from running.
 */
#include "modules/theme_icon/theme_icon.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "log/log.hpp"
#include "modules/theme_icon/embedded.hpp"
#include "modules/theme_icon/svg_raster.hpp"

namespace quorvantel::modules::theme_icon {
namespace {

using log::Level;

// Colour is straight, not multiplied by alpha, so a half-transparent white is 255, 255, 255, 128.
struct Rgba {
  std::uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

// Pixels are stored row by row, four bytes each: (2, 1) in an image 4 wide starts at byte (1 * 4 +
// 2) * 4 = 24. Nothing checks the range, so x and y must lie inside the image.
Rgba at(const IconImage& image, std::uint32_t x, std::uint32_t y) {
  const auto* p = image.rgba.data() + (std::size_t{y} * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

std::string svg(std::string_view root, std::string_view body) {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" )" + std::string(root) + ">" + std::string(body) + "</svg>";
}

// Uses EXPECT because the fatal ASSERT forms can only be used in functions returning void.
IconImage draw(std::string_view text, std::uint32_t side) {
  auto document = parse_svg(text);
  EXPECT_TRUE(document) << document.error();
  auto image = rasterise(*document, side);
  EXPECT_TRUE(image);
  return image ? *image : IconImage{};
}

// What apply_to handed on, and what the targets answer.
struct Targets {
  // A default answer is success. Both setters read it when they are called, so one value decides
  // for the window and the tray alike. They hold a pointer to this object, which must outlive the
  // targets it makes.
  std::vector<IconImage> window, tray;
  std::expected<void, std::string> answer;
  IconTargets make(bool with_window = true, bool with_tray = true) {
    IconTargets t;
    // The comma records the image first and then returns the answer, so a refused image is still
    // counted. Without the flag the setter stays an empty function, which stands for a missing
    // window.
    if (with_window) t.set_window_icon = [this](const IconImage& i) { return window.push_back(i), answer; };
    if (with_tray) t.set_tray_image = [this](const IconImage& i) { return tray.push_back(i), answer; };
    return t;
  }
};

std::size_t warnings(const log::Capture& capture) {
  std::size_t n = 0;
  // The comparison adds 1 for a match and 0 otherwise; warnings from other log targets are left
  // out.
  for (const auto& r : capture.records()) n += r.level == Level::warn && r.target == kLogTarget;
  return n;
}

// The fixed themes get a system answer that would give the opposite result, so using it by mistake
// shows. The counter also proves that the system is asked once under the system theme and not at
// all otherwise.
TEST(ThemeIcon, LightFlagFromTheTheme) {
  struct Row {
    preferences::ThemeMode theme;
    bool system_dark;
    bool light;
    bool asks;
  };
  const Row rows[] = {
      {preferences::ThemeMode::light, true, true, false},
      {preferences::ThemeMode::dark, false, false, false},
      {preferences::ThemeMode::system, true, false, true},
      {preferences::ThemeMode::system, false, true, true},
  };
  for (const auto& row : rows) {
    int asked = 0;
    EXPECT_EQ(light_flag(row.theme, [&] { return ++asked, row.system_dark; }), row.light);
    EXPECT_EQ(asked, row.asks ? 1 : 0);
  }
}

TEST(ThemeIcon, EmbeddedLogoIsTheWebFrontEndsFile) {
  // Opened as binary so that the comparison is byte for byte, line endings included.
  std::ifstream in(std::string(QV_WEB_SOURCE_DIR) + "/src/assets/logo-light.svg", std::ios::binary);
  const std::string web{std::istreambuf_iterator<char>(in), {}};
  // Without this a missing file would read as empty text, and the failure below would not say why.
  ASSERT_FALSE(web.empty());
  EXPECT_EQ(logo_svg(), web);
}

TEST(ThemeIcon, LogoRastersAt512Opaque) {
  auto icon = window_icon(logo_svg());
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 512u);
  EXPECT_EQ(icon->height, 512u);
  ASSERT_EQ(icon->rgba.size(), 512u * 512 * 4);
  // The corners lie outside the logo's rounded tile; its middle left is the tile's colour.
  EXPECT_EQ(at(*icon, 0, 0).a, 0);
  EXPECT_EQ(at(*icon, 511, 511).a, 0);
  // Alpha must be exactly 255 here, so the tile is opaque and not just the right colour.
  EXPECT_EQ(at(*icon, 60, 256), (Rgba{0x1c, 0x22, 0x30, 255}));
}

TEST(ThemeIcon, TrayTilesAre128RgbaOnTheirColours) {
  struct Row {
    bool light;
    Rgba tile;
  };
  for (const Row& row : {Row{true, {254, 254, 254, 255}}, Row{false, {32, 33, 36, 255}}}) {
    auto tile = tray_image(row.light);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->width, 128u);
    EXPECT_EQ(tile->height, 128u);
    ASSERT_EQ(tile->rgba.size(), 128u * 128 * 4);
    // All four corners are tested, as the tile is rounded on each.
    for (auto [x, y] : {std::pair{0u, 0u}, {127u, 0u}, {0u, 127u}, {127u, 127u}}) EXPECT_EQ(at(*tile, x, y).a, 0);
    // Between the tile's edge and the logo.
    EXPECT_EQ(at(*tile, 64, 4), row.tile);
    EXPECT_EQ(at(*tile, 4, 64), row.tile);
  }
  // Equal sizes would suggest that one picture was embedded under both names.
  EXPECT_NE(tray_png(true).size(), tray_png(false).size());
}

TEST(ThemeIcon, EdgePixelKeepsItsColourAtPartialAlpha) {
  // A square covering the left half of pixel (2, 0) and everything left of it.
  const auto image = draw(svg(R"(viewBox="0 0 4 4")", R"(<path fill="#c86432" d="M0 0H2.5V4H0Z"/>)"), 4);
  EXPECT_EQ(at(image, 1, 1), (Rgba{200, 100, 50, 255}));
  const Rgba half = at(image, 2, 1);
  // Half coverage gives alpha 0.5 * 255, about 128. The colour must be divided back out of any
  // premultiplied form: left multiplied, red would read about 100 instead of 200.
  EXPECT_NEAR(half.a, 128, 2);
  EXPECT_NEAR(half.r, 200, 2);
  EXPECT_NEAR(half.g, 100, 2);
  EXPECT_NEAR(half.b, 50, 2);
  EXPECT_EQ(at(image, 3, 1).a, 0);
}

TEST(ThemeIcon, FillRulesOpacitiesAndGroups) {
  // A 4 x 4 square with a 2 x 2 hole under even-odd, filled twice over under non-zero.
  const std::string ring = "M0 0H4V4H0ZM1 1H3V3H1Z";
  struct Row {
    std::string body;
    std::uint32_t x, y;
    Rgba want;
  };
  // Fill opacity and opacity multiply: 0.5 * 0.5 * 255 is about 64. The two red squares would
  // reach 1 - 0.5 * 0.5 = 0.75, or alpha 191, if the group's opacity were applied to each child;
  // as one layer they give 128. The last row shows that an invisible group leaves later siblings
  // alone.
  const std::vector<Row> rows = {
      {"<path fill-rule='evenodd' d='" + ring + "'/>", 2, 2, {0, 0, 0, 0}},
      {"<path fill-rule='evenodd' d='" + ring + "'/>", 0, 0, {0, 0, 0, 255}},
      {"<path d='" + ring + "'/>", 2, 2, {0, 0, 0, 255}},
      {"<path fill='#fff' fill-opacity='0.5' d='M0 0H4V4Z'/>", 3, 1, {255, 255, 255, 128}},
      {"<path fill='#fff' opacity='0.5' fill-opacity='0.5' d='M0 0H4V4Z'/>", 3, 1, {255, 255, 255, 64}},
      // A translucent group is one layer: two overlapping opaque children show as one.
      {"<g opacity='0.5' fill='#f00'><path d='M0 0H4V4H0Z'/><path d='M0 0H4V4H0Z'/></g>", 1, 1, {255, 0, 0, 128}},
      {"<g opacity='0'><path d='M0 0H4V4H0Z'/></g><path fill='#00f' d='M0 0H1V1H0Z'/>", 0, 0, {0, 0, 255, 255}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.body);
    const auto image = draw(svg(R"(viewBox="0 0 4 4")", row.body), 4);
    const Rgba got = at(image, row.x, row.y);
    EXPECT_NEAR(got.r, row.want.r, 1);
    EXPECT_NEAR(got.g, row.want.g, 1);
    EXPECT_NEAR(got.b, row.want.b, 1);
    EXPECT_NEAR(got.a, row.want.a, 1);
  }
}

TEST(ThemeIcon, DrawingIsFittedAndCentred) {
  // 2 : 1: scaled to the width and centred vertically; the viewBox origin maps to the corner.
  const auto image = draw(svg(R"(viewBox="10 10 8 4")", R"(<path d="M10 10H12V12H10Z"/>)"), 8);
  // The scale is 8 / 8 = 1, so the drawing is 4 pixels high in a square of 8 and starts at row (8
  // - 4) / 2 = 2. The path then fills columns 0 and 1 of rows 2 and 3, and the checks probe just
  // outside it on three sides.
  EXPECT_EQ(at(image, 0, 1).a, 0);
  EXPECT_EQ(at(image, 0, 2).a, 255);
  EXPECT_EQ(at(image, 1, 3).a, 255);
  EXPECT_EQ(at(image, 2, 2).a, 0);
  EXPECT_EQ(at(image, 0, 4).a, 0);
}

TEST(ThemeIcon, ApplySetsBothHalves) {
  log::Capture capture;
  Targets targets;
  apply_to(targets.make(), false, logo_svg());
  ASSERT_EQ(targets.window.size(), 1u);
  EXPECT_EQ(targets.window[0].width, 512u);
  ASSERT_EQ(targets.tray.size(), 1u);
  // Compared with a fresh dark tile, which shows that the light flag reached the tray half.
  EXPECT_EQ(targets.tray[0].rgba, tray_image(false)->rgba);
  EXPECT_EQ(warnings(capture), 0u);
}

TEST(ThemeIcon, PathsOutsideTheViewBoxLeaveTheWindowIcon) {
  log::Capture capture;
  Targets targets;
  apply_to(targets.make(), true, svg(R"(viewBox="0 0 10 10")", R"(<path d="M20 20H30V30H20Z"/>)"));
  EXPECT_TRUE(targets.window.empty());
  // The document is valid but draws nothing visible. Only the window half depends on it, so the
  // tray still gets its tile.
  EXPECT_EQ(targets.tray.size(), 1u);
  EXPECT_TRUE(capture.contains(Level::warn, kLogTarget,
                               "theme_icon: rasterisation produced an all-transparent 512x512 pixmap -- SVG tree "
                               "rendered nothing. Check viewBox vs path coords; returning None so callers can fall "
                               "back instead of flashing a blank icon"));
  EXPECT_EQ(warnings(capture), 1u);
}

TEST(ThemeIcon, MalformedDocumentWarnsAndTheTrayHalfRuns) {
  log::Capture capture;
  Targets targets;
  apply_to(targets.make(), true, svg(R"(viewBox="0 0 1 1")", "<!-- a -- b -->"));
  EXPECT_TRUE(targets.window.empty());
  EXPECT_EQ(targets.tray.size(), 1u);
  const auto records = capture.records();
  ASSERT_EQ(warnings(capture), 1u);
  const auto& line = records.back().message;
  // Searching backwards from position 0 can match only at the start, so this tests the prefix. The
  // column is left open, and the fixed ending is checked apart. The warning must be the last
  // record, since it is read from the back.
  EXPECT_EQ(line.rfind("theme_icon: SVG parse failed (512px): line 1, column ", 0), 0u) << line;
  EXPECT_TRUE(line.ends_with(" -- check for '--' inside XML comments, stray tags, or missing xmlns on root")) << line;
}

TEST(ThemeIcon, FailingOrMissingTargets) {
  {
    log::Capture capture;
    Targets targets;
    // Both setters refuse, so two warnings prove that the window's failure did not stop the tray
    // from being tried.
    targets.answer = std::unexpected(std::string("no such window"));
    apply_to(targets.make(), true, logo_svg());
    EXPECT_TRUE(capture.contains(Level::warn, kLogTarget, "theme_icon: window.set_icon failed: no such window"));
    EXPECT_TRUE(capture.contains(Level::warn, kLogTarget, "theme_icon: tray.set_icon failed: no such window"));
  }
  {
    // A missing window or tray icon is skipped without a word.
    log::Capture capture;
    Targets targets;
    apply_to(targets.make(false, false), true, logo_svg());
    EXPECT_EQ(warnings(capture), 0u);
  }
}

}  // namespace
}  // namespace quorvantel::modules::theme_icon
