/*
 * Paints a whole row of dock tiles and checks the rectangles it returns as well as single pixels.
 * Row owns the canvas and what the input refers to; a test fills in items, slot widths and
 * animation state, then calls paint(). The widths follow drawing order: the items, then the
 * overflow tile if there is one, then the pending placeholders, with a gap of 8 after each.
 */
#include "modules/native_dock/render/tile_row.hpp"

#include <gtest/gtest.h>

#include "support/dock_scene.hpp"

namespace quorvantel::modules::native_dock::render {
namespace {

using testing::dejavu_sans;
using testing::stash_item;
using testing::test_palette;

// A fixed time makes the animation states repeatable; tests move on from it by adding
// milliseconds.
const Instant t0{std::chrono::hours(1000)};

// The input holds pointers to this object's own members, so a Row must stay where it was built: a
// copy or a moved one would still point into the old object.
struct Row {
  Pixmap canvas = *Pixmap::create(600, 120);
  DockAnimation animation;
  DockPalette palette = test_palette(false);
  NoThumbnails pictures;
  std::set<std::string, std::less<>> converting;
  std::vector<state::StashItem> items;
  std::vector<float> widths;
  TileRowInput in;

  Row() {
    in.xs = 20;
    in.y0 = 20;
    in.converting_ids = &converting;
    in.animation = &animation;
    in.now = t0;
    in.thumbnails = &pictures;
    in.font = &dejavu_sans();
    in.palette = &palette;
  }
  TileRowResult paint() {
    canvas.clear();
    // Set again at each paint, since tests fill the lists after the constructor has run.
    in.shown_items = items;
    in.widths = widths;
    return paint_tile_row(canvas, in);
  }
};

TEST(DockTileRow, SlotsRectsAndRowEnd) {
  Row r;
  r.items = {stash_item("a", "a.txt"), stash_item("b", "b.txt")};
  // Five slots: two items, the overflow tile and two placeholders. The second starts at 20 + 52 +
  // 8 = 80 and the third at 80 + 60 + 8 = 148.
  r.widths = {52, 60, 52, 52, 52};
  r.in.overflow_count = 6;
  r.in.pending = 2;
  auto out = r.paint();
  ASSERT_EQ(out.row_rects.size(), 2u);
  EXPECT_EQ(out.row_rects[0], (RowRect{20, 20, 52, 80}));
  EXPECT_EQ(out.row_rects[1], (RowRect{80, 20, 60, 80})) << "no motion entry: the slot width, full height";
  ASSERT_TRUE(out.overflow_tile_rect);
  EXPECT_EQ(*out.overflow_tile_rect, (RowRect{148, 20, 52, 80}));
  // The last slot's gap counts too: 20 + 268 + 40 = 328.
  EXPECT_EQ(out.row_end, 20 + 52 + 60 + 52 * 3 + 5 * 8);
  // The divider in the gap after the last item, before the overflow and pending tiles.
  EXPECT_GT(r.canvas.pixel(143, 60).a, 0);
}

TEST(DockTileRow, PendingWithoutItemsHasNoDivider) {
  Row r;
  r.widths = {52, 52};
  r.in.pending = 2;
  auto out = r.paint();
  EXPECT_TRUE(out.row_rects.empty());
  // The divider would sit 5 left of the next tile, as in the test above, here at x = 15.
  EXPECT_EQ(r.canvas.pixel(15, 60).a, 0);
  EXPECT_GT(r.canvas.pixel(21, 60).a, 0) << "the first placeholder starts at xs";
  EXPECT_EQ(out.row_end, 20 + 2 * 60);
}

TEST(DockTileRow, LeavingPastOneTakesOnlyTheGap) {
  Row r;
  r.items = {stash_item("a", "a.txt"), stash_item("b", "b.txt")};
  // A selected item has more to draw, and none of it may remain once the tile is gone.
  r.items[0].selected = true;
  r.widths = {52, 52};
  // 1.5 is how far the tile has left. Beyond 1 its side is held at 0 instead of turning negative.
  r.animation.item_motion["a"] = {52, 52, 1, 1.5f, 0, true, t0};
  auto out = r.paint();
  ASSERT_EQ(out.row_rects.size(), 2u);
  EXPECT_EQ(out.row_rects[1].x, 20 + 8) << "a side of 0 and its gap";
  for (std::uint32_t x = 0; x < 27; ++x)
    for (std::uint32_t y = 0; y < 120; ++y) ASSERT_EQ(r.canvas.pixel(x, y).a, 0) << x << "," << y;
}

TEST(DockTileRow, HoverLiftBadgeAndBusy) {
  // Builds a fresh Row per call so that no state carries over. The canvas is moved out because a
  // member of a local object would otherwise be copied.
  auto paint = [](bool reduced, bool busy, float lift) {
    Row r;
    r.items = {stash_item("a", "a.txt")};
    r.widths = {52};
    r.animation.item_motion["a"] = {52, 52, 1, 0, lift, false, std::nullopt};
    r.in.hovered_row = 0;
    r.in.reduced_motion = reduced;
    if (busy) r.converting.insert("a");
    r.paint();
    return std::move(r.canvas);
  };
  // The badge's disc beside its cross, centre (x + side - 6, ty + 4) with ty = 34 (no rise) or
  // 30 (lift 1): red.
  auto red = [](Premul p) { return p.a >= 235 && p.r > p.g + 100; };
  // The disc's centre is (66, 38) without a rise; the probe 5 to its right avoids the cross.
  const Premul badge_still = paint(true, false, 1).pixel(20 + 52 - 6 + 5, 34 + 4);
  EXPECT_TRUE(red(badge_still)) << "reduced motion keeps the badge, without rising";
  EXPECT_TRUE(red(paint(false, false, 1).pixel(20 + 52 - 6 + 5, 30 + 4))) << "lifted by 4";
  // This pixel lies 11 rows below the centre of the lifted badge, which is at row 34.
  EXPECT_FALSE(red(paint(false, false, 1).pixel(20 + 52 - 6 + 5, 34 + 4 + 7))) << "lifted by 4";
  EXPECT_TRUE(paint(true, false, 1).to_straight_rgba() == paint(true, false, 0).to_straight_rgba())
      << "reduced motion: no lift shadow";
  EXPECT_FALSE(paint(false, false, 1).to_straight_rgba() == paint(false, false, 0).to_straight_rgba());
  // Busy and hovered: the accent overlay and no badge.
  const Pixmap busy = paint(true, true, 0);
  EXPECT_FALSE(red(busy.pixel(20 + 52 - 6 + 5, 34 + 4)));
  const Premul overlay = busy.pixel(24, 60);
  EXPECT_GT(overlay.b, overlay.r + 40) << "accent blue over the tile";
}

TEST(DockTileRow, ArrivalDotFades) {
  struct Case {
    std::int64_t ms;
    int alpha;  // -1: none
  };
  const DockPalette pal = test_palette(false);
  // The values fit a straight fade over 3000 ms: half is left at 1500, about 0.050 at 2849, which
  // is still drawn, and about 0.033 at 2900, which is not. -2 asks for some ink without fixing how
  // much.
  const Case cases[] = {{0, pal.arrival_dot.a}, {1500, static_cast<int>(std::lround(pal.arrival_dot.a * 0.5))},
                        {2849, -2}, {2900, -1}, {5000, -1}};
  for (const auto& c : cases) {
    Row r;
    r.items = {stash_item("a", "a.txt")};
    r.widths = {52};
    r.animation.arrivals["a"] = t0;
    r.in.now = t0 + std::chrono::milliseconds(c.ms);
    r.paint();
    // The dot is centred under the tile: x is 20 plus half of 52, and y is 71 below the row's top.
    const Premul dot = r.canvas.pixel(20 + 26, 20 + 71);
    if (c.alpha == -1)
      EXPECT_EQ(dot.a, 0) << c.ms;
    else if (c.alpha == -2)
      EXPECT_GT(dot.a, 0) << c.ms;
    else
      EXPECT_NEAR(dot.a, c.alpha, 3) << c.ms;
  }
}

TEST(DockTileRow, OverflowLabel) {
  Row with_font;
  with_font.widths = {52};
  with_font.in.overflow_count = 6;
  with_font.paint();
  Row without;
  without.widths = {52};
  without.in.overflow_count = 6;
  // A null font is allowed here: the row is still painted, and the difference from the first
  // canvas is the label.
  without.in.font = nullptr;
  without.paint();
  Row seven;
  seven.widths = {52};
  seven.in.overflow_count = 7;
  seven.paint();
  EXPECT_FALSE(with_font.canvas.to_straight_rgba() == without.canvas.to_straight_rgba());
  // Only the count differs between these two, so a fixed label that ignored the number would fail
  // here.
  EXPECT_FALSE(with_font.canvas.to_straight_rgba() == seven.canvas.to_straight_rgba()) << "+6 is not +7";
}

}  // namespace
}  // namespace quorvantel::modules::native_dock::render
