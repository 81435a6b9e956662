/*
 * Paints whole dock frames in memory and checks their sizes, hit rectangles and single pixels.
 * Each test fills a Painter, which owns the items, palette, animation and cache that the frame
 * input points at, sets the clock by hand and calls paint(). Layout tests keep reduced motion on;
 * the flash and zoom tests turn it off and compare with a second Painter that lacks the effect.
 * The probe positions are worked out from the layout, so a changed margin or tile size moves them
 * too.
 */
#include "modules/native_dock/render/frame_painter.hpp"

#include <gtest/gtest.h>

#include "modules/native_dock/render/hover_card.hpp"
#include "modules/native_dock/render/primitives.hpp"
#include "support/dock_scene.hpp"

namespace quorvantel::modules::native_dock::render {
namespace {

using testing::dejavu_sans;
using testing::stash_item;
using testing::test_palette;

const Instant t0{std::chrono::hours(1000)};

// The input holds pointers to the members beside it, so a Painter must stay where it was built: a
// copy's input would still point into the first object. Changes to the palette, animation or
// converting set reach the next paint without touching the input.
struct Painter {
  RenderCache cache;
  DockAnimation animation;
  DockPalette palette = test_palette(false);
  NoThumbnails pictures;
  std::set<std::string, std::less<>> converting;
  std::vector<state::StashItem> items;
  std::vector<std::string> labels;
  DockFrameInput in;

  Painter() {
    in.now = t0;
    in.converting_ids = &converting;
    in.thumbnails = &pictures;
    in.render_cache = &cache;
    in.animation = &animation;
    in.font = &dejavu_sans();
    in.palette = &palette;
    // Motion is off by default, so a test gets a settled picture without first running the show
    // animation.
    in.reduced_motion = true;
  }
  // Items and labels are handed over again at each paint, so a test may change either one between
  // two calls.
  std::optional<DockFrame> paint() {
    in.items = items;
    in.menu_labels = labels;
    return paint_dock_frame(in);
  }
};

// Peeking wins over items, an open menu and a tall card: the canvas stays at the pill's size, 128
// plus a margin of 12 on either side, and no hit rectangles are given.
TEST(DockFramePainter, PillWhateverTheRestSays) {
  Painter p;
  p.items = testing::numbered_items(3);
  p.labels = {"Open"};
  p.in.open_menu = MenuKind::dock;
  p.animation.tooltip_height = 168;
  p.in.peeking = true;
  auto f = p.paint();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->width, 152u);
  EXPECT_EQ(f->height, 58u);
  EXPECT_EQ(f->body_x, 12);
  EXPECT_EQ(f->body_y, 12);
  EXPECT_EQ(f->body_width, 128);
  EXPECT_TRUE(f->row_rects.empty());
  EXPECT_TRUE(f->menu_rects.empty());
  EXPECT_EQ(f->menu_button_rect, RowRect{});
  EXPECT_FALSE(f->overflow_tile_rect);
  // The accent bar at 205 over the two shadow passes (alphas 30 and 8).
  const Premul bar = f->canvas.pixel(76, 43);
  EXPECT_NEAR(bar.a, 212, 1);
  EXPECT_GT(bar.b, bar.g + 50);
}

TEST(DockFramePainter, CanvasSizes) {
  struct Case {
    const char* what;
    std::size_t items;
    std::uint32_t limit;
    std::size_t pending;
    std::size_t menu_entries;
    float tooltip_height;
    std::uint32_t w, h;
    std::size_t rows;
    bool overflow;
  };
  // n tiles of 52: cw = 60 n + 64.
  const Case cases[] = {
      {"empty", 0, 20, 0, 0, 0, 324, 136, 0, false},
      {"N = L", 3, 3, 0, 0, 0, 60 * 3 + 64 + 56, 136, 3, false},
      {"N = L + 1", 4, 3, 0, 0, 0, 60 * 3 + 64 + 56, 136, 2, true},
      {"limit 0, one item", 1, 0, 0, 0, 0, 246, 136, 1, false},
      {"limit 0, two items", 2, 0, 0, 0, 0, 246, 136, 0, true},
      {"three menu entries", 1, 20, 0, 3, 0, 246, 136 + 122, 1, false},
      {"card height 34", 1, 20, 0, 0, 34, 246, 136 + 42, 1, false},
      {"pending tiles", 2, 20, 2, 0, 0, 60 * 4 + 64 + 56, 136, 2, false},
  };
  for (const auto& c : cases) {
    Painter p;
    p.items = testing::numbered_items(c.items);
    p.in.slot_limit = c.limit;
    p.in.pending = c.pending;
    for (std::size_t i = 0; i < c.menu_entries; ++i) p.labels.push_back("Entry");
    if (c.menu_entries) p.in.open_menu = MenuKind::dock;
    p.animation.tooltip_height = c.tooltip_height;
    auto f = p.paint();
    // Stops here when there is no frame, since the checks below read through it.
    ASSERT_TRUE(f) << c.what;
    EXPECT_EQ(f->width, c.w) << c.what;
    EXPECT_EQ(f->height, c.h) << c.what;
    EXPECT_EQ(f->row_rects.size(), c.rows) << c.what;
    EXPECT_EQ(f->overflow_tile_rect.has_value(), c.overflow) << c.what;
    EXPECT_EQ(f->menu_rects.size(), c.menu_entries) << c.what;
  }
}

TEST(DockFramePainter, EmptyDock) {
  Painter p;
  auto f = p.paint();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->body_x, 28);
  EXPECT_EQ(f->body_width, 268);
  EXPECT_EQ(f->menu_button_rect, (RowRect{28 + 218, 28 + 22, 36, 36}));
  // The plus over the disc is darker than the disc beside it, the disc darker than the body.
  const Premul plus = f->canvas.pixel(28 + 134, 28 + 40);
  const Premul disc = f->canvas.pixel(28 + 134 + 14, 28 + 40 + 4);
  const Premul body = f->canvas.pixel(28 + 30, 28 + 40);
  EXPECT_LT(plus.r + 40, disc.r);
  EXPECT_LT(disc.r, body.r);
}

TEST(DockFramePainter, ItemMenuClampAndLabelsColours) {
  Painter p;
  p.items = testing::numbered_items(1);
  p.labels = {"Open", "Release", "Delete File"};
  p.in.open_menu = MenuKind::item;
  p.in.menu_row = 0;
  p.animation.menu_opacity = 1;
  auto f = p.paint();
  ASSERT_TRUE(f);
  ASSERT_EQ(f->width, 246u);
  // One tile makes a body of 60 + 64 = 124, centred in the 246 canvas: (246 - 124) / 2 = 61.
  EXPECT_EQ(f->body_x, 61);
  ASSERT_EQ(f->menu_rects.size(), 3u);
  EXPECT_EQ(f->menu_rects[0].x, 28) << "61 + 14 + 26 - 95 = 6, clamped to 28";
  // The reddest text pixel of each row: the danger colour only for Release and Delete File.
  auto reddest = [&](const RowRect& r) {
    int best = -999;
    for (auto y = static_cast<std::uint32_t>(r.y); y < static_cast<std::uint32_t>(r.y + r.h); ++y)
      for (auto x = static_cast<std::uint32_t>(r.x); x < static_cast<std::uint32_t>(r.x + r.w); ++x) {
        const Premul px = f->canvas.pixel(x, y);
        best = std::max(best, int(px.r) - int(px.g));
      }
    return best;
  };
  EXPECT_LT(reddest(f->menu_rects[0]), 20);
  EXPECT_GT(reddest(f->menu_rects[1]), 80);
  EXPECT_GT(reddest(f->menu_rects[2]), 80);
}

TEST(DockFramePainter, ShadowKeysAndRebuilds) {
  struct Case {
    float width;
    std::uint32_t key;
  };
  // The key is the next multiple of 8 strictly above the width, so 208 goes on to 216. Negative
  // widths count as 0 and still give 8.
  for (const auto& c : {Case{203, 208}, Case{207, 208}, Case{208, 216}, Case{0, 8}, Case{-5, 8}})
    EXPECT_EQ(shadow_width_key(c.width), c.key) << c.width;

  Painter p;
  p.items = testing::numbered_items(2);  // cw = 60 x 2 + 64 = 184: key 192
  ASSERT_TRUE(p.paint());
  ASSERT_TRUE(p.cache.body_shadow);
  EXPECT_EQ(p.cache.body_shadow->width_key, 192u);
  // The picture is 40 wider than its key, 192 + 40, which leaves room for the blur around the
  // body.
  EXPECT_EQ(p.cache.body_shadow->image.width(), 232u);
  EXPECT_EQ(p.cache.body_shadow->image.height(), 117u);
  const Pixmap* image = &p.cache.body_shadow->image;
  // The address of the pixels is kept to tell a reused shadow from a rebuilt one, as both would
  // look the same.
  const auto* bytes = image->bytes().data();
  ASSERT_TRUE(p.paint());
  EXPECT_EQ(p.cache.body_shadow->image.bytes().data(), bytes) << "same key and colour: kept";
  p.palette = test_palette(true);
  ASSERT_TRUE(p.paint());
  EXPECT_EQ(p.cache.body_shadow->colour, test_palette(true).panel_shadow.color()) << "a new colour rebuilds";
}

TEST(DockFramePainter, AccentFlash) {
  struct Case {
    std::int64_t ms;
    bool reduced;
    int alpha;  // of the ring's top edge pixel above the body, -1 none
  };
  // Only the sign of alpha is used, to say whether a ring is expected. At 419 ms the formula gives
  // 110 x (1/420)^2, far below the 3 from which it is drawn, so the flash is already gone before
  // its 420 ms are over. Reduced motion suppresses it even at its start.
  const Case cases[] = {{0, false, 110}, {419, false, -1}, {420, false, -1}, {0, true, -1}};
  for (const auto& c : cases) {
    Painter p;
    p.in.reduced_motion = c.reduced;
    p.animation.jump_to_shown();
    p.animation.flash_started_at = t0;
    p.in.now = t0 + std::chrono::milliseconds(c.ms);
    auto f = p.paint();
    ASSERT_TRUE(f);
    // The plain frame has reduced motion and no flash, so equality also shows that a dock jumped
    // to its shown state looks the same with motion on.
    Painter plain;
    auto g = plain.paint();
    const bool differs = f->canvas.to_straight_rgba() != g->canvas.to_straight_rgba();
    EXPECT_EQ(differs, c.alpha >= 0) << c.ms;
  }
  // The flash's alpha: (1 - t/420)^2 x 110, drawn from 3.
  Painter p;
  p.in.reduced_motion = false;
  p.animation.jump_to_shown();
  p.animation.flash_started_at = t0;
  auto f = p.paint();
  Painter q;
  q.in.reduced_motion = false;
  q.animation.jump_to_shown();
  auto g = q.paint();
  // Top edge of the ring at the body's middle column: the ring over the body's edge.
  const Premul with = f->canvas.pixel(162, 28);
  const Premul without = g->canvas.pixel(162, 28);
  EXPECT_GT(with.b, without.b + 20) << "accent blue on the edge";
}

TEST(DockFramePainter, ZoomAndFadeWhileShowing) {
  Painter p;
  p.in.reduced_motion = false;
  p.animation.show(t0, false);
  p.in.now = t0 + std::chrono::milliseconds(80);
  auto f = p.paint();
  ASSERT_TRUE(f);
  // Eased 1 - 0.5^3 = 0.875: opacity 0.875, scale 0.9875 about the band centre. The body's
  // middle is the panel colour at 0.875 of its alpha.
  Painter still;
  still.in.reduced_motion = true;
  still.animation.show(t0, false);
  still.in.now = p.in.now;
  auto g = still.paint();
  // 60 pixels left of the centre, to keep clear of the empty dock's disc and plus.
  const Premul mid = f->canvas.pixel(28 + 134 - 60, 28 + 40);
  const Premul unfaded = g->canvas.pixel(28 + 134 - 60, 28 + 40);
  EXPECT_NEAR(mid.a, std::lround(unfaded.a * 0.875), 2);
  // The zoom pulls the corner of the body inwards: where the body began, nothing yet.
  EXPECT_GT(g->canvas.pixel(29, 68).a, 100);
  // The left edge lies 134 from the centre and moves to 134 x 0.9875 = 132.3, so it now starts at
  // about 29.7. Pixel 29 is then only about a third covered, and faded as well, which keeps it
  // below half.
  EXPECT_LT(f->canvas.pixel(29, 68).a, g->canvas.pixel(29, 68).a / 2) << "scaled 0.9875 about the centre";
}

TEST(DockFramePainter, HoverCardOnlyForIdleItems) {
  Painter p;
  p.items = testing::numbered_items(2);
  p.animation.tooltip_opacity = 1;
  p.animation.tooltip_row = 1;
  p.animation.tooltip_height = 34;
  auto with_card = p.paint();
  // The converting item is the one in row 1, whose card is showing; its card must vanish although
  // the tooltip's opacity is still 1.
  p.converting.insert("id1");
  auto busy = p.paint();
  p.converting.clear();
  p.animation.tooltip_row = 2;  // past the list
  auto past = p.paint();
  // The card's middle, above the band.
  const std::uint32_t cx = static_cast<std::uint32_t>(with_card->body_x + 14 + 60 + 26);
  const std::uint32_t cy = static_cast<std::uint32_t>(with_card->body_y - 8 - 17);
  EXPECT_GT(with_card->canvas.pixel(cx, cy).a, 200);
  EXPECT_EQ(busy->canvas.pixel(cx, cy).a, 0);
  EXPECT_EQ(past->canvas.pixel(cx, cy).a, 0);
}

TEST(DockFramePainter, RefusedCanvasGivesNoFrame) {
  Painter p;
  // The tooltip's height goes into the canvas height, so this asks for a canvas that cannot be
  // made. The painter must report that with an empty result.
  p.animation.tooltip_height = 1e9f;  // far past the largest canvas
  EXPECT_FALSE(p.paint());
}

}  // namespace
}  // namespace quorvantel::modules::native_dock::render
