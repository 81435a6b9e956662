// Whole dock frames made by the presenter with the fake window, compared byte for byte with
// the files in fixtures/dock/frames (the same files on Linux and under wine), each with pixel
// probes worked out from the drawing rules so that a wrong golden cannot pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fakes/gradient_thumbnails.hpp"
#include "support/dock_scene.hpp"

namespace quorvantel::modules::native_dock {
namespace {

using render::Pixmap;
using render::Premul;
using render::Rgba;
using testing::DockScene;
using testing::scene_preferences;
using testing::stash_item;
using testing::test_palette;

// QV_WRITE_GOLDENS=1 rewrites the golden files instead of comparing (never set in CI); look at
// every rewritten picture before committing it.
bool writing_goldens() {
  const char* v = std::getenv("QV_WRITE_GOLDENS");
  return v != nullptr && std::string(v) == "1";
}

void expect_golden(const Pixmap& frame, const std::string& name) {
  const auto path = std::filesystem::path(QV_FIXTURES_DIR) / "dock" / "frames" / (name + ".png");
  if (writing_goldens()) {
    std::filesystem::create_directories(path.parent_path());
    ASSERT_FALSE(render::write_png(frame, path)) << name;
    return;
  }
  auto golden = render::read_png(path);
  ASSERT_TRUE(golden) << "missing golden " << name;
  ASSERT_EQ(golden->width(), frame.width()) << name;
  ASSERT_EQ(golden->height(), frame.height()) << name;
  EXPECT_TRUE(golden->to_straight_rgba() == frame.to_straight_rgba()) << name << " differs from its golden";
}

// Premultiplied source-over of a straight colour onto a premultiplied pixel.
Premul over(Premul below, Rgba c) {
  auto ch = [&](std::uint8_t s, std::uint8_t d) {
    return static_cast<std::uint8_t>(std::lround(s * c.a / 255.0 + d * (1 - c.a / 255.0)));
  };
  return {ch(c.r, below.r), ch(c.g, below.g), ch(c.b, below.b),
          static_cast<std::uint8_t>(std::lround(c.a + below.a * (1 - c.a / 255.0)))};
}

Premul over_all(std::initializer_list<Rgba> layers) {
  Premul p{};
  for (const Rgba& c : layers) p = over(p, c);
  return p;
}

// Inside the body: the six shadow layers, then the panel.
Premul body_pixel(const render::DockPalette& pal) {
  Premul p{};
  const float a = pal.panel_shadow.a;
  for (int j = 0; j < 6; ++j) {
    const float f = 1.0f - static_cast<float>(j) / 6.0f;
    p = over(p, {pal.panel_shadow.r, pal.panel_shadow.g, pal.panel_shadow.b,
                 static_cast<std::uint8_t>(std::lround(f * f * a / 3))});
  }
  return over(p, pal.panel_fill);
}

void probe(const Pixmap& f, std::uint32_t x, std::uint32_t y, Premul want, const std::string& what, int tol = 3) {
  ASSERT_LT(x, f.width()) << what;
  ASSERT_LT(y, f.height()) << what;
  const Premul got = f.pixel(x, y);
  EXPECT_NEAR(got.r, want.r, tol) << what;
  EXPECT_NEAR(got.g, want.g, tol) << what;
  EXPECT_NEAR(got.b, want.b, tol) << what;
  EXPECT_NEAR(got.a, want.a, tol) << what;
}

const Pixmap& frame_of(const DockScene& s) {
  EXPECT_TRUE(s.port.last_frame);
  return *s.port.last_frame;
}

TEST(DockFrameGolden, Pill) {
  DockScene s;
  s.set_items({stash_item("a", "a.txt")});
  s.state.peeking = true;
  s.state.animation.jump_to_shown();
  s.frame();
  const Pixmap& f = frame_of(s);
  ASSERT_EQ(f.width(), 152u);
  ASSERT_EQ(f.height(), 58u);
  // The bar at 205 over the two shadow passes of alphas 30 and 8.
  const auto pal = test_palette(false);
  const Rgba sh = pal.panel_shadow;
  probe(f, 76, 43, over_all({{sh.r, sh.g, sh.b, 30}, {sh.r, sh.g, sh.b, 8}, {10, 132, 255, 205}}), "the accent bar");
  probe(f, 76, 20, {}, "nothing above the bar");
  expect_golden(f, "pill-light");
}

TEST(DockFrameGolden, Empty) {
  for (bool dark : {false, true}) {
    DockScene s(scene_preferences(), dark);
    s.show();
    const Pixmap& f = frame_of(s);
    ASSERT_EQ(f.width(), 324u);
    ASSERT_EQ(f.height(), 136u);
    const auto pal = test_palette(dark);
    const std::string name = dark ? "empty-dark" : "empty-light";
    // Body at (28, 28, 268, 80); the disc of radius 20 at (162, 68), the button at x 246.
    probe(f, 60, 68, body_pixel(pal), name + ": body");
    probe(f, 162 + 14, 68 + 4, over(body_pixel(pal), pal.empty_disc), name + ": disc");
    probe(f, 162 + 5, 68, over(over(body_pixel(pal), pal.empty_disc), pal.empty_plus), name + ": plus bar");
    probe(f, 246 + 18, 68, over(body_pixel(pal), pal.menu_dots), name + ": middle dot", 6);
    probe(f, 2, 2, {}, name + ": corner");
    expect_golden(f, name);
  }
}

TEST(DockFrameGolden, ThreeItems) {
  DockScene s;
  s.set_items({stash_item("a", "a.png", state::StashItemKind::image), stash_item("b", "b.pdf"),
               stash_item("c", "c", state::StashItemKind::folder)});
  s.show();
  const Pixmap& f = frame_of(s);
  // cw = 3 x 60 + 64 = 244: W 300, tiles at x 42, 102, 162; with items the card's 34 px are
  // kept above the body: H = 136 + 42, body top 70, tile top 84.
  ASSERT_EQ(f.width(), 300u);
  ASSERT_EQ(f.height(), 178u);
  EXPECT_EQ(s.state.body_rect, (Rect{28, 70, 244, 80}));
  const auto pal = test_palette(false);
  const Premul tile = over(body_pixel(pal), pal.tile_fill);
  probe(f, 42 + 40, 84 + 10, over(tile, {180, 212, 238, 240}), "image sky", 4);
  probe(f, 102 + 10, 84 + 26, over(tile, {220, 52, 52, 235}), "pdf badge", 4);
  probe(f, 162 + 20, 84 + 30, over(tile, {245, 200, 96, 246}), "folder front", 4);
  probe(f, 222 + 18 - 7, 110, over(body_pixel(pal), pal.menu_dots), "first dot of the button after the tiles", 6);
  probe(f, 42 + 26, 70 + 71, over(body_pixel(pal), pal.arrival_dot), "arrival dot of a first frame", 6);
  EXPECT_EQ(s.state.row_rects.size(), 3u);
  expect_golden(f, "three-items-light");
}

DockMenuModel fixed_item_menu() {
  DockMenuModel m;
  m.item_menu = [](const state::StashItem&, const preferences::Preferences&, std::size_t, std::size_t, bool) {
    std::vector<MenuEntry> e;
    for (const char* label : {"Open", "Convert...", "Move right", "Duplicate", "Release", "Delete File", "More…"})
      e.push_back({label, {}});  // only the drawing counts here
    return e;
  };
  m.dock_menu = build_dock_menu;
  return m;
}

TEST(DockFrameGolden, ItemMenu) {
  DockScene s;
  auto a = stash_item("a", "a.txt");
  a.path = "/home/user/a.txt";
  s.set_items({a, stash_item("b", "b.txt")});
  s.state.menu_model = fixed_item_menu();
  s.state.open_menu = OpenMenu::item(0);
  s.show();
  const Pixmap& f = frame_of(s);
  // 7 entries: the menu block 34 x 7 + 12 + 8 = 258 and the card's 42 above the 136; the
  // menu's left edge 31 + 14 + 26 - 95 clamped to 28, its top 436 - 108 - 8 - 250 = 70.
  ASSERT_EQ(f.width(), 246u);
  ASSERT_EQ(f.height(), 136u + 258u + 42u);
  ASSERT_EQ(s.state.menu_rects.size(), 7u);
  EXPECT_EQ(s.state.menu_rects[0], (Rect{28, 76, 190, 34}));
  const auto pal = test_palette(false);
  probe(f, 28 + 170, 76 + 3, over_all({pal.menu_fill}), "menu fill right of the text");
  // Release (row 4) and Delete File (row 5) in the danger colour: their reddest pixel.
  auto reddest = [&](const Rect& r) {
    int best = -999;
    for (auto y = static_cast<std::uint32_t>(r.y); y < static_cast<std::uint32_t>(r.y + r.h); ++y)
      for (auto x = static_cast<std::uint32_t>(r.x); x < static_cast<std::uint32_t>(r.x + r.w); ++x)
        best = std::max(best, int(f.pixel(x, y).r) - int(f.pixel(x, y).b));
    return best;
  };
  for (std::size_t i = 0; i < 7; ++i) {
    if (i == 4 || i == 5)
      EXPECT_GT(reddest(s.state.menu_rects[i]), 100) << i;
    else
      EXPECT_LT(reddest(s.state.menu_rects[i]), 10) << i;
  }
  EXPECT_EQ(s.state.menu_entries.back().label, "More…");
  expect_golden(f, "item-menu-light");
}

TEST(DockFrameGolden, Overflow) {
  auto prefs = scene_preferences();
  prefs.general.stashSlotLimit = 20;
  DockScene s(prefs);
  s.set_items(testing::numbered_items(25));
  s.show();
  const Pixmap& f = frame_of(s);
  ASSERT_EQ(s.state.row_rects.size(), 19u);
  ASSERT_TRUE(s.state.overflow_tile_rect);
  const Rect o = *s.state.overflow_tile_rect;
  EXPECT_EQ(o.x, 28 + 14 + 19 * 60);
  // The front card's lower-left: the stack card over the tile.
  const auto pal = test_palette(false);
  const Premul tile = over(body_pixel(pal), pal.tile_fill);
  probe(f, static_cast<std::uint32_t>(o.x + 16 + 2), static_cast<std::uint32_t>(84 + 14 + 21), over(tile, pal.stack_card),
        "front card", 4);
  expect_golden(f, "overflow-light");
}

TEST(DockFrameGolden, MagnifiedRichImageCard) {
  DockScene s;
  s.state.thumbnails = std::make_shared<fakes::GradientThumbnails>();
  auto img = stash_item("b", "photo.png", state::StashItemKind::image);
  img.stagedPath = "/stage/photo.png";
  img.preview = "data:image/png;base64,AAAA";
  s.set_items({stash_item("a", "a.txt"), img, stash_item("c", "c.txt")});
  s.port.hold(ModifierKey::shift);
  s.state.hovered_row = 1;
  s.state.tooltip_visible = true;
  s.point_at(128 + 20, 60);
  s.show();
  s.tick();  // the card height follows its target once the card is showing
  const Pixmap& f = frame_of(s);
  EXPECT_EQ(s.state.animation.tooltip_height, 168);
  EXPECT_GT(s.state.row_rects[1].w, 60) << "magnified";
  expect_golden(f, "hover-rich-image-light");
}

TEST(DockFrameGolden, TenLineTextCard) {
  DockScene s;
  auto txt = stash_item("t", "notes.txt");
  txt.preview = "line one\nline two\n\n   indented four\nfive\nsix\nseven\neight\nnine\nten";
  s.set_items({txt});
  s.port.hold(ModifierKey::shift);
  s.state.hovered_row = 0;
  s.state.tooltip_visible = true;
  s.show();
  s.tick();
  expect_golden(frame_of(s), "text-card-light");
}

TEST(DockFrameGolden, BusyAndPendingAndSelected) {
  {
    DockScene s;
    s.set_items(testing::numbered_items(2));
    s.state.stash->set_converting("id1", true);
    s.state.frame_counter = 4;
    s.show();
    s.tick();  // frame 5
    EXPECT_EQ(s.state.frame_counter, 5u);
    expect_golden(frame_of(s), "busy-frame5-light");
  }
  {
    DockScene s;
    s.set_items(testing::numbered_items(1));
    s.state.pending_ingest_jobs->store(2);
    s.show();
    EXPECT_EQ(frame_of(s).width(), 3u * 60 + 64 + 56);
    expect_golden(frame_of(s), "pending-light");
  }
  {
    DockScene s;
    auto items = testing::numbered_items(3);
    items[0].selected = items[2].selected = true;
    s.set_items(items);
    s.show();
    // Outline of the first tile's left edge: the selection ring over the tile.
    expect_golden(frame_of(s), "selected-light");
  }
}

TEST(DockFrameGolden, ShowAt80MsAndFlash) {
  {
    DockScene s(scene_preferences(false));
    s.set_items(testing::numbered_items(2));
    s.show();
    s.tick(std::chrono::milliseconds(80));
    const Pixmap& f = frame_of(s);
    // Eased 0.875: the body's middle is the panel at 0.875 of its opacity (the zoom keeps the middle).
    const auto pal = test_palette(false);
    const Premul full = body_pixel(pal);
    probe(f, f.width() / 2, f.height() - 28 - 40 + 12,
          {static_cast<std::uint8_t>(std::lround(full.r * 0.875)), static_cast<std::uint8_t>(std::lround(full.g * 0.875)),
           static_cast<std::uint8_t>(std::lround(full.b * 0.875)), static_cast<std::uint8_t>(std::lround(full.a * 0.875))},
          "faded body", 4);
    expect_golden(f, "show-80ms-light");
  }
  {
    DockScene s(scene_preferences(false));
    s.set_items(testing::numbered_items(2));
    s.state.animation.jump_to_shown();
    s.state.animation.flash_started_at = s.port.now();
    s.frame();
    const Pixmap& f = frame_of(s);
    const auto pal = test_palette(false);
    // The ring's top edge, 1.4 wide on y0 + 0.5: accent at 110 over the body's edge.
    const Premul edge = f.pixel(f.width() / 2, static_cast<std::uint32_t>(s.state.body_rect.y));
    EXPECT_GT(edge.b, edge.r + 30) << "accent on the body's top edge";
    (void)pal;
    expect_golden(f, "flash-0ms-light");
  }
}

TEST(DockFrameGolden, DarkDockMenu) {
  DockScene s(scene_preferences(), true);
  s.set_items(testing::numbered_items(2));
  s.state.menu_model = fixed_item_menu();
  s.state.open_menu = OpenMenu::dock();
  s.state.hovered_menu_entry = 1;
  s.show();
  ASSERT_EQ(menu_labels(s.state.menu_entries), (std::vector<std::string>{"Open Settings", "Clear All", "Hide"}));
  const Pixmap& f = frame_of(s);
  const auto pal = test_palette(true);
  const Rect hovered = s.state.menu_rects[1];
  probe(f, static_cast<std::uint32_t>(hovered.x + 180), static_cast<std::uint32_t>(hovered.y + 17),
        over(over_all({pal.menu_fill}), pal.menu_hover_fill), "hovered entry");
  expect_golden(f, "menu-dark");
}

}  // namespace
}  // namespace quorvantel::modules::native_dock
