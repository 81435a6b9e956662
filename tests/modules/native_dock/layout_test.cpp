/*
 * Checks the dock's geometry with plain numbers and no window: how tall tiles grow near the
 * pointer, how many are shown under a limit, how wide they are while they come and go, and where
 * the dock lands on the screen. The functions under test take their inputs as arguments, so most
 * checks are inputs set against expected results. What row_heights carries from call to call is
 * the render cache it is given, and one test holds that cache to its inputs.
 */
#include "modules/native_dock/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvantel::modules::native_dock {
namespace {

using preferences::DropZonePosition;
using preferences::EdgeAlignment;

// A fresh cache for each call, so no result can be left over from earlier arguments.
std::vector<float> heights(std::size_t n, float origin, float pointer, bool active) {
  render::RenderCache cache;
  return row_heights(cache, n, origin, pointer, active);
}

TEST(DockLayout, MagnificationAroundThePointer) {
  const auto magnified = heights(3, 42, 128, true);
  ASSERT_EQ(magnified.size(), 3u);
  EXPECT_NEAR(magnified[0], 61.53f, 0.005f);
  EXPECT_NEAR(magnified[1], 66.02f, 0.005f);
  EXPECT_NEAR(magnified[2], 57.19f, 0.005f);
  // Without magnification a tile is 52 high; a pointer far off at -9999 or a false active flag is
  // enough for that.
  for (const auto& flat : {heights(3, 42, -9999, true), heights(3, 42, 128, false), heights(5, 42, -9999, false)})
    for (float h : flat) EXPECT_EQ(h, 52);
  EXPECT_TRUE(heights(0, 42, 128, true).empty());
  // Right under the pointer of a single tile: 52 x 1.28.
  EXPECT_NEAR(heights(1, 0, 26, true)[0], 66.56f, 0.2f);
}

TEST(DockLayout, MagnificationCacheTracksEveryInput) {
  render::RenderCache cache;
  const auto first = row_heights(cache, 3, 42, 128, true);
  EXPECT_EQ(row_heights(cache, 3, 42, 128, true), first);
  EXPECT_NE(row_heights(cache, 3, 42, 140, true), first) << "pointer";
  EXPECT_NE(row_heights(cache, 3, 50, 128, true), first) << "origin";
  EXPECT_EQ(row_heights(cache, 4, 42, 128, true).size(), 4u) << "count";
  EXPECT_EQ(row_heights(cache, 3, 42, 128, false), std::vector<float>(3, 52)) << "active flag";
  // Back to the first arguments after pointer, origin, count and flag each had their turn: a cache
  // that overlooked one of them could return a result of another call here.
  EXPECT_EQ(row_heights(cache, 3, 42, 128, true), first);
}

TEST(DockLayout, TileCounts) {
  struct Case {
    std::size_t items;
    std::uint32_t limit;
    std::size_t shown;
    bool overflow;
    std::size_t hidden;
  };
  // The overflow tile takes up a place of its own: 25 items at a limit of 20 show 19 and hide 6,
  // and one item over the limit already hides two. A limit of 0 counts as 1, so a single item is
  // still shown, but two leave only the overflow tile.
  const Case cases[] = {{25, 20, 19, true, 6}, {20, 20, 20, false, 0}, {21, 20, 19, true, 2},
                        {2, 0, 0, true, 2},    {1, 0, 1, false, 0},    {0, 20, 0, false, 0}};
  for (const auto& c : cases) {
    const TileCounts t = tile_counts(c.items, c.limit);
    EXPECT_EQ(t.shown, c.shown) << c.items << "/" << c.limit;
    EXPECT_EQ(t.overflow, c.overflow) << c.items << "/" << c.limit;
    EXPECT_EQ(t.hidden, c.hidden) << c.items << "/" << c.limit;
  }
}

state::StashItem item(std::string id) {
  state::StashItem i;
  i.id = std::move(id);
  i.name = i.id + ".txt";
  return i;
}

TEST(DockLayout, PairsAndWidths) {
  const std::vector<state::StashItem> items{item("a"), item("b"), item("c")};
  const std::vector<float> sizes{60, 61, 62, 63, 64};
  // The shortest of items, shown count and sizes decides: min(3, 2, 5) = 2, then min(3, 9, 5) = 3,
  // then 1 with a single size.
  EXPECT_EQ(pair_ids_with_sizes(items, 2, sizes).size(), 2u);
  EXPECT_EQ(pair_ids_with_sizes(items, 9, sizes).size(), 3u);
  EXPECT_EQ(pair_ids_with_sizes(items, 9, std::span(sizes).first(1)).size(), 1u);
  EXPECT_EQ(pair_ids_with_sizes(items, 2, sizes)[1].id, "b");
  EXPECT_EQ(pair_ids_with_sizes(items, 2, sizes)[1].size, 61);

  render::DockAnimation anim;
  EXPECT_EQ(tile_widths(sizes, items, 3, true, 1, anim, false), sizes) << "no motion yet: the sizes";
  // A moving tile's width is its motion's size times the share grown in times the share not yet
  // left: a gives 60 x 0.5 = 30, b gives 40 x (1 - 0.75) = 10. c comes to 0 and is held at 1. The
  // last two sizes belong to no item and stay 63 and 64.
  anim.item_motion["a"] = {60, 60, 0.5f, 0, 0, false, std::nullopt};   // half grown in
  anim.item_motion["b"] = {40, 40, 1, 0.75f, 0, true, std::nullopt};  // a quarter left
  anim.item_motion["c"] = {0, 52, 0, 0, 0, false, std::nullopt};      // just arrived
  EXPECT_EQ(tile_widths(sizes, items, 3, false, 0, anim, false), (std::vector<float>{30, 10, 1, 63, 64}));
  EXPECT_EQ(tile_widths(sizes, items, 3, false, 0, anim, true), sizes) << "reduced motion";
  // Fewer sizes than tiles: 52 for the missing ones.
  EXPECT_EQ(tile_widths(std::span(sizes).first(1), items, 1, true, 2, render::DockAnimation{}, false),
            (std::vector<float>{60, 52, 52, 52}));
}

TEST(DockLayout, Placement) {
  struct Case {
    const char* what;
    Placement p;
    WindowOrigin expected;
  };
  auto at = [](std::uint32_t w, std::uint32_t h, DropZonePosition mode) {
    Placement p;
    p.screen = {1920, 1080};
    p.width = w;
    p.height = h;
    p.mode = mode;
    return p;
  };
  auto edge = [&](std::uint32_t w, std::uint32_t h, EdgeAlignment a, double d) {
    Placement p = at(w, h, DropZonePosition::edge);
    p.alignment = a;
    p.edge_distance_px = d;
    return p;
  };
  auto cursor = [&](std::uint32_t w, std::uint32_t h, std::optional<DockShowRequest> r, bool peeking = false) {
    Placement p = at(w, h, DropZonePosition::cursor);
    p.request = r;
    p.peeking = peeking;
    return p;
  };
  auto small_screen = [](Placement p, std::int32_t ws, std::int32_t hs) {
    p.screen = {ws, hs};
    return p;
  };
  // The primary display to the right of another and lower: its corner at (1920, 200).
  auto off_origin = [](Placement p) {
    p.screen = {1920, 1080, 1920, 200};
    return p;
  };
  // On the edge, y is 1080 - 136 - 48 less the distance, so 12 gives 884; a negative distance
  // counts as 0. Start and end keep 24 from the sides. A request centres the dock on the pointer,
  // with its top 128 above it, or 66 for the pill: 1000.7 - 150 gives x 850. Without a request the
  // dock ends 176 above the bottom. A dock that fits is clamped to the screen; one too wide is
  // centred, and one too tall keeps its bottom edge: 100 - 136 = -36.
  const Case cases[] = {
      {"edge centre", edge(400, 136, EdgeAlignment::center, 12), {760, 884}},
      {"edge end", edge(400, 136, EdgeAlignment::end, 12), {1496, 884}},
      {"edge start", edge(400, 136, EdgeAlignment::start, 12), {24, 884}},
      {"edge distance 0", edge(400, 136, EdgeAlignment::center, 0), {760, 896}},
      {"edge distance rounds half away", edge(400, 136, EdgeAlignment::center, 2.5), {760, 893}},
      {"negative edge distance", edge(400, 136, EdgeAlignment::center, -40), {760, 896}},
      {"edge distance past the top", edge(400, 136, EdgeAlignment::center, 5000), {760, 0}},
      {"cursor", cursor(300, 136, DockShowRequest{1000.7, 500.2}), {850, 372}},
      {"cursor, the pill", cursor(152, 58, DockShowRequest{1000.7, 500.2}, true), {924, 434}},
      {"no request", cursor(300, 136, std::nullopt), {810, 768}},
      {"the tray's (-1, -1) is no request", cursor(300, 136, DockShowRequest{-1, -1}), {810, 768}},
      {"a monitor left of the primary keeps the clamp", cursor(300, 136, DockShowRequest{-300, 500}), {0, 372}},
      {"cursor near the bottom right", cursor(300, 136, DockShowRequest{1910, 1075}), {1620, 944}},
      {"huge request", cursor(300, 136, DockShowRequest{1e300, 1e300}), {1620, 944}},
      {"NaN request", cursor(300, 136, DockShowRequest{std::nan(""), std::nan("")}), {0, 0}},
      {"wider than the screen: centred", small_screen(cursor(300, 136, DockShowRequest{100, 100}), 200, 1080),
       {-50, 0}},
      {"taller than the screen: bottom kept", small_screen(cursor(300, 136, std::nullopt), 1920, 100),
       {810, -36}},
      {"edge, wider and taller", small_screen(edge(301, 136, EdgeAlignment::end, 12), 200, 100), {-50, -36}},
      {"edge, primary off the origin", off_origin(edge(400, 136, EdgeAlignment::center, 12)), {2680, 1084}},
      {"cursor, primary off the origin", off_origin(cursor(300, 136, DockShowRequest{2920.7, 700.2})), {2770, 572}},
      {"no request, primary off the origin", off_origin(cursor(300, 136, std::nullopt)), {2730, 968}},
      {"cursor on the other monitor: clamped onto the primary", off_origin(cursor(300, 136, DockShowRequest{500, 700})),
       {1920, 572}},
  };
  for (const auto& c : cases) EXPECT_EQ(place_dock(c.p), c.expected) << c.what;
}

}  // namespace
}  // namespace quorvantel::modules::native_dock
