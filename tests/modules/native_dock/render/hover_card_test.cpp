/*
 * Tests the card shown above a hovered tile: its rectangle, the pictures it asks for, what it
 * draws and how a text preview is broken into rows. hover_card_layout gives the rectangle and
 * paint_hover_card draws with the same arguments, so the pixel tests call the layout first to find
 * where to look. A recording thumbnail source notes each request in order and answers with one
 * chosen picture, or with none.
 */
#include "modules/native_dock/render/hover_card.hpp"

#include <gtest/gtest.h>

#include "modules/native_dock/render/text.hpp"
#include "support/dock_scene.hpp"

namespace quorvantel::modules::native_dock::render {
namespace {

using testing::dejavu_sans;
using testing::stash_item;
using testing::test_palette;

// Records what the card asked for; has no pictures unless given one.
class AskedThumbnails final : public ThumbnailSource {
 public:
  std::vector<std::string> asked;
  std::optional<PixmapRef> picture;
  std::optional<PixmapRef> from_data_url(std::string_view id, std::string_view) override {
    asked.push_back("data:" + std::string(id));
    return picture;
  }
  std::optional<PixmapRef> request_highres(std::string_view id, std::string_view path) override {
    asked.push_back("highres:" + std::string(id) + ":" + std::string(path));
    return picture;
  }
  std::optional<PixmapRef> request_native_preview(std::string_view id, std::string_view path) override {
    asked.push_back("native:" + std::string(id) + ":" + std::string(path));
    return picture;
  }
};

TEST(DockHoverCard, Geometry) {
  const auto item = stash_item("a", "report.txt");
  const FontFace* font = &dejavu_sans();
  // The arguments after the item are the tile's left edge and side, the top of the band and the
  // canvas width. The card is centred on the tile, 300 + 52 / 2 = 326, and ends 8 above the band.
  const auto rest = hover_card_layout(item, 300, 52, 200, 700, font, 1, false);
  EXPECT_EQ(rest.h, 34);
  EXPECT_EQ(rest.y, 200 - 8 - 34);
  EXPECT_EQ(rest.x, 326 - rest.w / 2);
  EXPECT_GE(rest.w, 120);
  // The card rises as it fades in: it sits 2 px low times the missing opacity, so 0.5 gives 1.
  EXPECT_EQ(hover_card_layout(item, 300, 52, 200, 700, font, 0.5f, false).y, rest.y + 1) << "half faded: 1 px low";
  EXPECT_EQ(hover_card_layout(item, 0, 52, 200, 700, font, 1, false).x, 28) << "left clamp";
  // The least width of 120 gives way on a narrow canvas, because the margins of 28 are kept: 150 -
  // 56 = 94.
  EXPECT_EQ(hover_card_layout(item, 300, 52, 200, 150, font, 1, false).w, 94) << "a canvas under 176 px";
  // With nothing to measure the name with, its width is taken as 120, and 12 of padding on each
  // side makes 144.
  EXPECT_EQ(hover_card_layout(item, 300, 52, 200, 700, nullptr, 1, false).w, 144) << "no font: a name of 120";
  EXPECT_EQ(hover_card_layout(item, 300, 52, 200, 700, font, 1, true).h, 48) << "rich without preview area";
  const auto picture = hover_card_layout(stash_item("p", "p.png"), 300, 52, 200, 700, font, 1, true);
  EXPECT_TRUE(picture.preview_area);
  EXPECT_EQ(picture.h, 168);
  EXPECT_EQ(picture.w, 240);
  // Unclamped, the top would be at 100 - 8 - 168 = -76.
  EXPECT_EQ(hover_card_layout(stash_item("p", "p.png"), 300, 52, 100, 700, font, 1, true).y, 28) << "top clamp";
}

TEST(DockHoverCard, NearlyTransparentIsNotDrawn) {
  auto canvas = *Pixmap::create(400, 300);
  AskedThumbnails pictures;
  paint_hover_card(canvas, stash_item("p", "p.png"), 100, 52, 250, 400, &dejavu_sans(), pictures, 0.004f, true,
                   test_palette(false));
  // The card must give up before it asks for a picture, not just before it draws, or an invisible
  // card would still start thumbnail work.
  EXPECT_TRUE(pictures.asked.empty());
  // An ASSERT ends the test at the first stained pixel; an EXPECT could report up to 120,000 of
  // them.
  for (std::uint32_t y = 0; y < 300; ++y)
    for (std::uint32_t x = 0; x < 400; ++x) ASSERT_EQ(canvas.pixel(x, y).a, 0);
}

TEST(DockHoverCard, AsksForPicturesOnlyWhenRich) {
  struct Case {
    const char* what;
    state::StashItem item;
    bool rich;
    std::vector<std::string> asked;
  };
  auto staged = [](state::StashItem i) {
    i.stagedPath = "/stage/" + i.name;
    return i;
  };
  auto with_preview = [](state::StashItem i) {
    i.preview = "data:image/png;base64,AAAA";
    return i;
  };
  // An image card tries the high-resolution picture if there is a staged path, then the item's
  // preview if there is one, and at last draws the icon, which makes its own "data" request. That
  // is why the same request can appear twice. A pdf asks only when it has a preview, and its icon
  // asks for nothing. Archives never ask here, even with both a path and a preview.
  const Case cases[] = {
      {"plain card", staged(stash_item("a", "a.png")), false, {}},
      // The image icon shows the item's own small picture when it has one: it asks too.
      {"image, staged", staged(stash_item("a", "a.png")), true, {"highres:a:/stage/a.png", "data:a"}},
      {"image, staged with preview", with_preview(staged(stash_item("a", "a.png"))), true,
       {"highres:a:/stage/a.png", "data:a", "data:a"}},
      {"image, nothing", stash_item("a", "a.png"), true, {"data:a"}},
      {"pdf, staged, no preview", staged(stash_item("b", "b.pdf")), true, {}},
      {"pdf, staged, preview", with_preview(staged(stash_item("b", "b.pdf"))), true,
       {"native:b:/stage/b.pdf", "data:b"}},
      {"archive", with_preview(staged(stash_item("c", "c.zip"))), true, {}},
  };
  for (const auto& c : cases) {
    auto canvas = *Pixmap::create(400, 300);
    AskedThumbnails pictures;
    paint_hover_card(canvas, c.item, 100, 52, 250, 400, &dejavu_sans(), pictures, 1, c.rich, test_palette(false));
    EXPECT_EQ(pictures.asked, c.asked) << c.what;
  }
}

TEST(DockHoverCard, ImageWithoutPictureShowsItsIcon) {
  auto canvas = *Pixmap::create(400, 300);
  AskedThumbnails pictures;
  const auto item = stash_item("a", "a.png", state::StashItemKind::image);
  paint_hover_card(canvas, item, 100, 52, 250, 400, &dejavu_sans(), pictures, 1, true, test_palette(false));
  // These arguments must match those of the paint call above, or the probes below land elsewhere
  // on the canvas.
  const auto card = hover_card_layout(item, 100, 52, 250, 400, &dejavu_sans(), 1, true);
  // The 72-px icon centred in the box; its sky at (40, 10) of 52.
  const float k = 72, ix = card.x + 12 + (card.w - 24 - k) / 2, iy = card.y + 12 + (102 - k) / 2;
  const Premul sky = canvas.pixel(static_cast<std::uint32_t>(ix + 40 * k / 52), static_cast<std::uint32_t>(iy + 10 * k / 52));
  EXPECT_NEAR(sky.b, 238, 14);
  EXPECT_NEAR(sky.r, 180, 14);

  // A picture replaces the icon.
  auto red = *Pixmap::create(20, 10);
  red.clear(rgba(255, 0, 0, 255));
  pictures.picture = std::make_shared<const Pixmap>(std::move(red));
  auto with_picture = *Pixmap::create(400, 300);
  paint_hover_card(with_picture, item, 100, 52, 250, 400, &dejavu_sans(), pictures, 1, true, test_palette(false));
  // The middle of the box, 51 being half of its 102. A picture of one opaque colour must arrive
  // there unblended, whatever the scaling does.
  const Premul mid = with_picture.pixel(static_cast<std::uint32_t>(card.x + card.w / 2), static_cast<std::uint32_t>(card.y + 12 + 51));
  EXPECT_EQ(mid, (Premul{255, 0, 0, 255}));
}

TEST(DockHoverCard, PreviewRows) {
  const FontFace& font = dejavu_sans();
  EXPECT_EQ(preview_rows(font, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10", 200).size(), 6u) << "ten lines: six rows";
  // The carriage return, the line of spaces and the indent of the last line must all disappear.
  const auto blanks = preview_rows(font, "one\r\n\n   \n  four\n", 200);
  ASSERT_EQ(blanks.size(), 4u) << "blank lines count, a final line feed adds none";
  EXPECT_EQ(blanks[0], "one");
  EXPECT_EQ(blanks[1], "");
  EXPECT_EQ(blanks[2], "");
  EXPECT_EQ(blanks[3], "four");
  const std::string long_line = "the quick brown fox jumps over the lazy dog again and again";
  const auto wrapped = preview_rows(font, long_line, 120);
  ASSERT_GT(wrapped.size(), 1u);
  std::string joined;
  for (auto row : wrapped) {
    // Rows are set at size 11.5 and must stay 4 px narrower than the width passed in, 120 - 4 =
    // 116.
    EXPECT_LE(measure_text(font, row, 11.5f), 116) << row;
    EXPECT_NE(row.front(), ' ') << "white space after a cut is dropped";
    joined += row;
  }
  // Each cut may swallow a space, so one character is added back per cut, with 6 more as slack.
  // Losing a whole longer word would fail this.
  EXPECT_EQ(joined.size() + wrapped.size() - 1 >= long_line.size() - 6, true);
  // Too narrow for any character: one character a row, never an empty cut.
  const auto narrow = preview_rows(font, "ééé", 5);
  ASSERT_EQ(narrow.size(), 3u);
  EXPECT_EQ(narrow[0], "é");
}

}  // namespace
}  // namespace quorvantel::modules::native_dock::render
