/*
 * Checks that the cache reuses canvas memory and recent shadow images instead of making them anew.
 * A canvas is taken, drawn on and given back; only what was given back can serve the next take.
 * For shadows the caller asks select_shadow first and, on a miss, stores a new image in
 * body_shadow itself.
 */
#include "modules/native_dock/render/render_cache.hpp"

#include <gtest/gtest.h>

namespace quorvantel::modules::native_dock::render {
namespace {

bool all_transparent(const Pixmap& p) {
  for (std::uint8_t b : p.bytes())
    if (b != 0) return false;
  return true;
}

// The body's width changes every frame while the pointer moves: the canvas memory is reused
// while it holds the new size, and every canvas handed out is transparent whatever the one
// before held.
TEST(RenderCache, CanvasesOfChangingSizesReuseTheirMemory) {
  struct Step {
    std::uint32_t width, height;
    std::uint64_t allocations;  // made so far
  };
  // The first canvas has 60000 pixels and its memory has room for 75000, a quarter more. 400 x 240
  // = 96000 goes beyond that and costs a second allocation, after which 300 x 200 fits again.
  const Step steps[] = {
      {300, 200, 1}, {300, 200, 1}, {310, 200, 1}, {290, 210, 1},  // within the first's room
      {370, 200, 1},                                               // 74000 px: just within 75000
      {400, 240, 2},                                               // beyond: made anew
      {300, 200, 2},
  };
  RenderCache cache;
  for (const Step& s : steps) {
    auto canvas = cache.take_canvas(s.width, s.height);
    ASSERT_TRUE(canvas) << s.width << " x " << s.height;
    EXPECT_EQ(canvas->width(), s.width);
    EXPECT_EQ(canvas->height(), s.height);
    EXPECT_EQ(canvas->stride(), std::size_t{s.width} * 4);
    EXPECT_TRUE(all_transparent(*canvas)) << s.width << " x " << s.height;
    EXPECT_EQ(cache.canvas_allocations, s.allocations) << s.width << " x " << s.height;
    // Dirties the canvas before it goes back, so the next step's transparency check proves a real
    // wipe.
    canvas->clear(rgba(1, 2, 3, 255));
    cache.give_back(std::move(*canvas));
  }
  EXPECT_LE(cache.spare_canvases.size(), RenderCache::kMaxSpareCanvases);
}

TEST(RenderCache, TwoCanvasesAtOnceHaveTheirOwnMemory) {
  RenderCache cache;
  auto a = cache.take_canvas(100, 100);
  auto b = cache.take_canvas(100, 100);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->bytes().data(), b->bytes().data());
  cache.give_back(std::move(*a));
  cache.give_back(std::move(*b));
  // Both requests need 9000 pixels and find the two spares of 10000, so the count stays at 2 and
  // neither shares memory with the other.
  auto c = cache.take_canvas(90, 100);
  auto d = cache.take_canvas(100, 90);
  ASSERT_TRUE(c && d);
  EXPECT_NE(c->bytes().data(), d->bytes().data());
  EXPECT_EQ(cache.canvas_allocations, 2u);
  EXPECT_FALSE(cache.take_canvas(0, 10));
  EXPECT_FALSE(cache.take_canvas(16384, 16384));
}

TEST(RenderCache, ShadowsOfRecentWidthStepsAreKept) {
  RenderCache cache;
  // Follows the order the cache expects: a failed select first, then the new image. The pixel
  // address returned identifies the image later.
  auto make = [&](std::uint32_t key, Color colour) {
    EXPECT_FALSE(cache.select_shadow(key, colour)) << key;
    cache.body_shadow = BodyShadow{std::move(*Pixmap::create(key + 40, 117)), key, colour};
    return cache.body_shadow->image.bytes().data();
  };
  const auto* first = make(192, 1);
  make(200, 1);
  EXPECT_TRUE(cache.select_shadow(192, 1)) << "an earlier step comes back";
  EXPECT_EQ(cache.body_shadow->image.bytes().data(), first);
  EXPECT_TRUE(cache.select_shadow(200, 1));
  // One more than the cache keeps besides the current shadow, so both 192 and 200 are pushed out.
  for (std::uint32_t k = 0; k < RenderCache::kMaxOlderShadows + 1; ++k) make(300 + 8 * k, 1);
  EXPECT_FALSE(cache.select_shadow(192, 1)) << "the oldest went";
  make(192, 1);
  EXPECT_FALSE(cache.select_shadow(200, 2)) << "another colour";
  make(200, 2);
  // 192 was made just before, so its age cannot explain the miss; the new colour does.
  EXPECT_FALSE(cache.select_shadow(192, 1)) << "a colour change lets the old colour's images go";
}

}  // namespace
}  // namespace quorvantel::modules::native_dock::render
