/*
 * Draws file icons into small pixmaps and checks them in two ways: probes at chosen points against
 * known colours, and whole pictures against golden PNG files. draw() sets up canvas, palette and
 * thumbnail source, and the tests hand its result to expect_pixel, expect_golden or a byte
 * comparison with another drawing. The probes state which colour belongs where; the goldens catch
 * every other change. When goldens are being rewritten, only the probes and byte comparisons still
 * check anything.
 */
#include "modules/native_dock/render/icons.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "modules/native_dock/render/primitives.hpp"
#include "support/fonts.hpp"

namespace quorvantel::modules::native_dock::render {
namespace {

// QV_WRITE_GOLDENS=1 rewrites the golden files instead of comparing (never set in CI);
// look at every rewritten picture before committing it.
bool writing_goldens() {
  const char* v = std::getenv("QV_WRITE_GOLDENS");
  // Only the exact value "1" turns writing on; unset, empty or any other text means compare. The
  // null test comes first because a string cannot be built from a null pointer.
  return v != nullptr && std::string(v) == "1";
}

std::filesystem::path golden_path(const std::string& name) {
  return std::filesystem::path(QV_FIXTURES_DIR) / "dock" / "icons" / (name + ".png");
}

// An ASSERT in here leaves only this helper, so the calling test carries on with its next picture
// and one run reports every golden that differs.
void expect_golden(const Pixmap& pixmap, const std::string& name) {
  if (writing_goldens()) {
    // write_png returns something true on failure, hence the ASSERT_FALSE.
    ASSERT_FALSE(write_png(pixmap, golden_path(name))) << name;
    return;
  }
  auto golden = read_png(golden_path(name));
  ASSERT_TRUE(golden) << "missing golden " << name;
  // The sizes are compared first so that a wrong size is reported as such and not as a difference
  // in pixels.
  ASSERT_EQ(golden->width(), pixmap.width()) << name;
  ASSERT_EQ(golden->height(), pixmap.height()) << name;
  // PNG stores straight alpha while the pixmap is premultiplied, so both sides are compared in
  // straight form.
  EXPECT_TRUE(golden->to_straight_rgba() == pixmap.to_straight_rgba()) << name << " differs from its golden";
}

// Loaded once and shared by all the drawings here, including through the default argument of
// draw().
const FontFace& sans() {
  static const FontFace face = *FontFace::load(testing::dejavu_font("DejaVuSans.ttf"));
  return face;
}

// The accent, the opacity of 1 and the absence of a tint are part of every golden picture, and the
// folder badge's expected colour is worked out from this accent.
DockPalette palette(bool dark) {
  return DockPalette::build(dark ? preferences::ThemeMode::dark : preferences::ThemeMode::light, false,
                            {0, 120, 215}, 1, std::nullopt, 0);
}

// Pictures by item id, made in code.
class FakeThumbnails final : public ThumbnailSource {
 public:
  std::optional<PixmapRef> picture;
  // Answers for the id "thumb" alone, so a test can switch between picture and landscape by
  // changing just the item's id.
  std::optional<PixmapRef> from_data_url(std::string_view id, std::string_view) override {
    return id == "thumb" ? picture : std::nullopt;
  }
  std::optional<PixmapRef> request_highres(std::string_view, std::string_view) override { return std::nullopt; }
  std::optional<PixmapRef> request_native_preview(std::string_view, std::string_view) override {
    return std::nullopt;
  }
};


// The icon is placed at (0, 0), so at the default side of 52 canvas pixels match icon coordinates
// one to one, which the probes rely on. A null font has to be passed explicitly, as the default is
// a real one.
Pixmap draw(FileCategory category, bool dark, const state::StashItem* item = nullptr, const FontFace* font = &sans(),
            float side = 52, ThumbnailSource* source = nullptr) {
  NoThumbnails none;
  // Rounded up so that a fractional side is not cut off: 66.56 gives a canvas of 67.
  auto pixmap = Pixmap::create(static_cast<std::uint32_t>(std::ceil(side)), static_cast<std::uint32_t>(std::ceil(side)));
  EXPECT_TRUE(pixmap);
  draw_kind_icon(*pixmap, category, item, source != nullptr ? *source : none, font, 0, 0, side, palette(dark));
  return std::move(*pixmap);
}

// A straight colour's premultiplied bytes, within one step of cairo's rounding.
void expect_pixel(const Pixmap& p, std::uint32_t x, std::uint32_t y, Rgba straight, const std::string& what) {
  const Premul got = p.pixel(x, y);
  auto pm = [&](std::uint8_t c) { return static_cast<int>(std::lround(c * straight.a / 255.0)); };
  EXPECT_NEAR(got.r, pm(straight.r), 1) << what;
  EXPECT_NEAR(got.g, pm(straight.g), 1) << what;
  EXPECT_NEAR(got.b, pm(straight.b), 1) << what;
  EXPECT_NEAR(got.a, straight.a, 1) << what;
}

struct Probe {
  std::uint32_t x, y;
  Rgba light, dark;
};

// Points where only the base shape lies: the badge left of its marks, the page below its
// lines, the skies of the landscape, the folder's front and its tab.
std::vector<Probe> probes(FileCategory c) {
  // Shared positions for the badge and page shapes; their colours are filled in for each category
  // by the two helpers below.
  const Probe badge_at{10, 26, {}, {}};
  const Probe page_at{12, 40, {}, {}};
  auto badge = [&](Rgba l, Rgba d) { return std::vector<Probe>{{badge_at.x, badge_at.y, l, d}}; };
  auto page = [&](Rgba l, Rgba d) { return std::vector<Probe>{{page_at.x, page_at.y, l, d}}; };
  switch (c) {
    case FileCategory::image:
      return {{40, 10, {180, 212, 238, 240}, {96, 152, 212, 230}}, {44, 30, {156, 198, 232, 240}, {74, 126, 188, 230}}};
    case FileCategory::video:
      return badge({52, 54, 64, 240}, {32, 34, 44, 240});
    case FileCategory::audio:
      return badge({140, 82, 208, 240}, {160, 100, 220, 235});
    case FileCategory::archive:
      return badge({170, 128, 68, 240}, {188, 148, 88, 235});
    case FileCategory::pdf:
      return badge({220, 52, 52, 235}, {220, 52, 52, 235});
    case FileCategory::document:
      return page({66, 130, 222, 240}, {88, 152, 232, 235});
    case FileCategory::spreadsheet:
      return badge({42, 160, 96, 240}, {58, 180, 118, 235});
    case FileCategory::presentation:
      return badge({222, 130, 48, 240}, {232, 148, 70, 235});
    case FileCategory::text:
      return page({250, 252, 255, 245}, {230, 234, 242, 230});
    case FileCategory::code:
      return page({228, 236, 252, 245}, {56, 68, 102, 240});
    case FileCategory::other:
      return page({212, 220, 236, 240}, {156, 170, 196, 230});
    case FileCategory::folder:
      return {{20, 30, {245, 200, 96, 246}, {218, 178, 96, 240}}, {12, 9, {220, 180, 76, 246}, {196, 158, 80, 240}}};
  }
  // Reached only by a value without a case above. Such a category gets no probes, leaving the
  // goldens and the light-dark comparison.
  return {};
}

TEST(IconGolden, EveryCategoryInBothSets) {
  for (std::size_t i = 0; i < kFileCategoryCount; ++i) {
    // Relies on the categories being numbered from 0 without gaps.
    const auto category = static_cast<FileCategory>(i);
    const std::string name(category_name(category));
    const Pixmap light = draw(category, false);
    const Pixmap dark = draw(category, true);
    for (const Probe& probe : probes(category)) {
      expect_pixel(light, probe.x, probe.y, probe.light, name + " light");
      expect_pixel(dark, probe.x, probe.y, probe.dark, name + " dark");
    }
    // Even the pdf badge, whose colour is shared, differs in its highlights.
    EXPECT_FALSE(std::ranges::equal(light.bytes(), dark.bytes())) << name;
    expect_golden(light, name + "-light");
    expect_golden(dark, name + "-dark");
  }
}

TEST(IconGolden, ImageThumbnailIsScaledToCoverAndCroppedToTheMiddle) {
  // 200 x 100: the left and right quarters red and blue, the middle half green. In the
  // 40-pixel inner square the scale is 0.4, so only the middle half stays visible.
  auto picture = Pixmap::create(200, 100);
  ASSERT_TRUE(picture);
  picture->clear(rgba(0, 160, 0, 255));
  auto left = rounded_rect_path(0, 0, 50, 100, 0);
  auto right = rounded_rect_path(150, 0, 50, 100, 0);
  picture->fill_path(*left, Paint{rgba(255, 0, 0, 255), false}, Transform::identity(), nullptr);
  picture->fill_path(*right, Paint{rgba(0, 0, 255, 255), false}, Transform::identity(), nullptr);
  FakeThumbnails thumbnails;
  thumbnails.picture = std::make_shared<const Pixmap>(std::move(*picture));
  state::StashItem item;
  item.id = "thumb";
  item.name = "wide.png";
  item.kind = state::StashItemKind::image;
  item.preview = "data:image/png;base64,";
  const Pixmap p = draw(FileCategory::image, false, &item, &sans(), 52, &thumbnails);
  // The inner square spans 6 to 46 and the visible part of the source starts at 50. The middle of
  // pixel 8 comes from 50 + 2.5 / 0.4, about 56, and that of pixel 43 from about 144, both just
  // inside the green half from 50 to 150. Scaling to fit or cropping off centre would bring in
  // red, blue or nothing.
  for (std::uint32_t x : {8u, 26u, 43u}) {
    const Premul px = p.pixel(x, 30);
    EXPECT_EQ(px.r, 0) << x;
    EXPECT_EQ(px.b, 0) << x;
    EXPECT_GT(px.g, 150) << x;
  }
  EXPECT_EQ(p.pixel(3, 30).a, 0);  // outside the inner square
  expect_golden(p, "image-thumbnail-light");

  // No picture for the item, or no item: the landscape.
  item.id = "other";
  const Pixmap fallback = draw(FileCategory::image, false, &item, &sans(), 52, &thumbnails);
  // The fallback must match an icon drawn with no item at all, byte for byte.
  EXPECT_TRUE(std::ranges::equal(fallback.bytes(), draw(FileCategory::image, false).bytes()));
}

TEST(IconGolden, FolderAppBadge) {
  auto folder = [](std::string name) {
    state::StashItem item;
    item.id = "f";
    item.name = std::move(name);
    item.kind = state::StashItemKind::folder;
    return item;
  };
  const auto tools = folder("Tools.APP");
  const Pixmap badged = draw(FileCategory::folder, false, &tools);
  // Below the badge's highlight: the accent at alpha 235 over the folder's front.
  const Premul px = badged.pixel(38, 40);
  // The badge covers all but 20/255 of the folder, whose own alpha is 246. Red is then 0 + 18.5
  // and blue 198.1 + 7.3, so about 19 and 205.
  EXPECT_NEAR(px.r, std::lround(0 * 235 / 255.0 + 245 * (20 / 255.0) * 246 / 255.0), 2);
  EXPECT_NEAR(px.b, std::lround(215 * 235 / 255.0 + 96 * (20 / 255.0) * 246 / 255.0), 2);
  expect_golden(badged, "folder-app-light");
  struct Case {
    const char* name;
    bool badge;
  };
  // The badge depends on the text after the dot, or the whole name when there is no dot, being
  // "app" in any case. A name ending in a dot has nothing after it and so gets none.
  const Case cases[] = {{"app", true}, {"x.aPp", true}, {"my.apps", false}, {"app.", false}, {"Tools", false}};
  const Pixmap plain = draw(FileCategory::folder, false);
  for (const Case& c : cases) {
    const auto item = folder(c.name);
    const Pixmap p = draw(FileCategory::folder, false, &item);
    // Badged folders must be identical whatever they are called, so the name decides the badge and
    // nothing else in the picture.
    EXPECT_TRUE(std::ranges::equal(p.bytes(), (c.badge ? badged : plain).bytes())) << c.name;
  }
}

TEST(IconGolden, WithoutAFontThePdfAndCodeIconsHaveNoText) {
  for (auto category : {FileCategory::pdf, FileCategory::code}) {
    const std::string name(category_name(category));
    const Pixmap bare = draw(category, false, nullptr, nullptr);
    EXPECT_FALSE(std::ranges::equal(bare.bytes(), draw(category, false).bytes())) << name;
    expect_golden(bare, name + "-nofont-light");
  }
  // The plain red badge: its middle is the badge colour.
  expect_pixel(draw(FileCategory::pdf, false, nullptr, nullptr), 26, 26, {220, 52, 52, 235}, "pdf middle");
}

TEST(IconGolden, ZipperAtOtherSides) {
  struct Case {
    float side;
    const char* name;
  };
  // The sides give factors of 0.5 and 1.28 to the 52 grid, one smaller and one larger, and the
  // second also has a fractional size.
  const Case cases[] = {{26, "archive-26-light"}, {66.56f, "archive-66.56-light"}};
  for (const Case& c : cases) {
    const Pixmap p = draw(FileCategory::archive, false, nullptr, &sans(), c.side);
    const float k = c.side / 52;
    // Six rows of teeth whatever the side: the left tooth of row 5 is there, no row 6.
    const float cx = c.side / 2;
    auto tooth_row = [&](int i) {
      // Rows start at 13 and repeat every 3.96 on the 52 grid, and 1.1 more lands inside a tooth.
      // At side 26, row 5 is sampled at y = 16 and the place of a sixth at y = 18.
      return p.pixel(static_cast<std::uint32_t>(cx - 3 * k), static_cast<std::uint32_t>(13 * k + 3.96f * k * i + 1.1f * k));
    };
    // Teeth are lighter than the badge, so more green means a tooth is there. The two samples are
    // compared with each other, which avoids fixing a blended colour.
    EXPECT_GT(tooth_row(5).g, tooth_row(6).g) << c.name;
    expect_golden(p, c.name);
  }
}

}  // namespace
}  // namespace quorvantel::modules::native_dock::render
