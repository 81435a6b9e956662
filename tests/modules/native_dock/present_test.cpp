/*
 * Runs dock frames against a fake port and checks what they leave behind: row and menu rects, ids,
 * the window's place, animation targets and armed timers. A DockScene joins the state, the port
 * and its clock. Tests put items, hover, keys and jobs into it first, because show() already reads
 * them, and then run more frames with frame() or tick(). A tick also moves the clock on by 33 ms,
 * which the timing checks count on, and settle() runs a started animation to its end.
 */
#include "modules/native_dock/present.hpp"

#include <gtest/gtest.h>

#include "support/dock_scene.hpp"

namespace quorvantel::modules::native_dock {
namespace {

using fakes::FakeDockPort;
using testing::DockScene;
using testing::scene_preferences;
using testing::stash_item;
using Kind = FakeDockPort::Call::Kind;

// The choices stay default-made, which is enough where a test compares labels alone.
std::vector<MenuEntry> unchosen(std::initializer_list<std::string> labels) {
  std::vector<MenuEntry> out;
  for (const auto& l : labels) out.push_back({l, {}});
  return out;
}
using std::chrono::milliseconds;

// The overflow tile takes one of the slots: 25 items with a limit of 20 give 19 rows and the tile,
// while 20 items fit with no tile. A limit of 0 works as 1, so two items leave just the tile, and
// 99 works as 20.
TEST(DockPresent, SlotCounts) {
  struct Case {
    std::size_t items;
    std::uint32_t limit;
    std::size_t rows;
    bool overflow;
  };
  const Case cases[] = {{25, 20, 19, true}, {20, 20, 20, false}, {2, 0, 0, true}, {1, 0, 1, false}, {30, 99, 19, true}};
  for (const auto& c : cases) {
    auto prefs = scene_preferences();
    prefs.general.stashSlotLimit = c.limit;
    DockScene s(prefs);
    s.set_items(testing::numbered_items(c.items));
    s.show();
    EXPECT_EQ(s.state.row_rects.size(), c.rows) << c.items << "/" << c.limit;
    EXPECT_EQ(s.state.overflow_tile_rect.has_value(), c.overflow) << c.items << "/" << c.limit;
    // Must hold before the loop, which indexes the ids up to the expected row count.
    ASSERT_EQ(s.state.row_item_ids.size(), c.rows);
    for (std::size_t i = 0; i < c.rows; ++i) EXPECT_EQ(s.state.row_item_ids[i], "id" + std::to_string(i));
  }
}

TEST(DockPresent, FrameLeavesIdsAndEntriesForTheClickCode) {
  DockScene s;
  s.set_items(testing::numbered_items(3));
  s.state.menu_model.item_menu = [](const state::StashItem& item, const preferences::Preferences&, std::size_t index,
                                    std::size_t count, bool expanded) {
    return unchosen({item.id, std::to_string(index) + "/" + std::to_string(count), expanded ? "all" : "some"});
  };
  s.state.menu_model.dock_menu = [](std::size_t count) { return unchosen({std::to_string(count)}); };
  s.state.hovered_row = 1;
  // Opened by row. The frame writes the row's item id into open_menu, and later frames find the
  // row again by that id.
  s.state.open_menu = OpenMenu::item(2);
  s.show();
  EXPECT_EQ(s.state.hovered_item_id, "id1");
  EXPECT_EQ(menu_labels(s.state.menu_entries), (std::vector<std::string>{"id2", "2/3", "some"}));
  EXPECT_EQ(s.state.open_menu.item_id, "id2");
  EXPECT_EQ(s.state.menu_rects.size(), 3u);
  // The menu stays with its item when the list moves under it.
  s.state.stash->move_by("id2", -2);
  // "id2" went from row 2 to row 0, so the index passed on is now 0 while the id is the same.
  s.frame();
  EXPECT_EQ(menu_labels(s.state.menu_entries), (std::vector<std::string>{"id2", "0/3", "some"}));

  s.state.open_menu = OpenMenu::item(3);  // past the list: no entries
  // Also past the three rows. The id left by the earlier frame has to go, or a click could still
  // act on "id1".
  s.state.hovered_row = 7;
  s.frame();
  EXPECT_TRUE(s.state.menu_entries.empty());
  EXPECT_TRUE(s.state.menu_rects.empty());
  EXPECT_FALSE(s.state.hovered_item_id);

  s.state.open_menu = OpenMenu::dock();
  s.frame();
  EXPECT_EQ(menu_labels(s.state.menu_entries), (std::vector<std::string>{"3"}));

  // The entry "3" from the dock menu is still in the state here, so this also shows that old
  // entries are cleared.
  s.state.menu_model = {nullptr, nullptr};  // no menu model: no entries
  s.frame();
  EXPECT_TRUE(s.state.menu_entries.empty());
}

TEST(DockPresent, PlacesTheWindowAndKeepsItsRect) {
  auto prefs = scene_preferences();
  prefs.dropZone.positionMode = preferences::DropZonePosition::cursor;
  DockScene s(prefs);
  s.show();
  // Empty dock: 324 x 136 at the bottom-centre default.
  EXPECT_EQ(s.port.last_x, (1920 - 324) / 2);
  // 1080 - 136 - 48 + 8 - 136 = 768.
  EXPECT_EQ(s.port.last_y, 1080 - 136 - 48 + 8 - 136);
  {
    // The request is shared under this mutex. The braces release it before the frame that picks
    // the request up.
    std::lock_guard lock(s.state.show_request->mutex);
    s.state.show_request->request = DockShowRequest{1000.7, 500.2};
  }
  s.frame();
  // The fraction is dropped, and half the width of 324 puts the window's centre on the pointer:
  // 1000 - 162 = 838. Its bottom edge, 372 + 136 = 508, lies 8 below the requested 500.
  EXPECT_EQ(s.port.last_x, 1000 - 162);
  EXPECT_EQ(s.port.last_y, 372);
  EXPECT_EQ(s.state.window_rect, (ScreenRect{838, 372, 838 + 324, 372 + 136}));
  // Window coordinates, as x, y, width and height: a margin of 28 on each side, 28 + 268 + 28 =
  // 324 and 28 + 80 + 28 = 136.
  EXPECT_EQ(s.state.body_rect, (Rect{28, 28, 268, 80}));

  // Peeking shrinks the window to 12 + 128 + 12 = 152 by 12 + 34 + 12 = 58, still placed by the
  // earlier request: 1000 - 76 = 924. The bottom edge is now 434 + 58 = 492.
  s.state.peeking = true;
  s.frame();
  EXPECT_EQ(s.port.last_x, 924);
  EXPECT_EQ(s.port.last_y, 434);
  EXPECT_EQ(s.state.body_rect, (Rect{12, 12, 128, 34}));
}

// The stamp marks the moment work ends, not when it starts. Pending jobs and converting items both
// count as work.
TEST(DockPresent, BusyEndIsStamped) {
  DockScene s;
  s.show();
  EXPECT_FALSE(s.state.busy_changed_at);
  s.state.pending_ingest_jobs->store(2);
  s.tick();
  EXPECT_EQ(s.state.last_pending_count, 2);
  EXPECT_TRUE(s.port.timer_armed(FRAME_TIMER)) << "jobs keep the frame timer";
  s.state.pending_ingest_jobs->store(0);
  s.tick();
  EXPECT_EQ(s.state.busy_changed_at, s.port.now());
  s.state.stash->set_converting("x", true);
  s.tick();
  // Starting a conversion leaves the old stamp alone; it is one tick, 33 ms, old by now.
  EXPECT_EQ(s.state.busy_changed_at, s.port.now() - milliseconds(33));
  s.state.stash->set_converting("x", false);
  s.tick();
  EXPECT_EQ(s.state.busy_changed_at, s.port.now());
}

TEST(DockPresent, HidingToTheEndHidesAndStopsTimersInThatFrame) {
  DockScene s(scene_preferences(false));
  s.set_items(testing::numbered_items(2));
  s.show();
  s.settle();
  s.hide();
  // hide() just starts the animation; the window stays visible until a later frame ends it.
  ASSERT_TRUE(s.port.visible());
  ASSERT_TRUE(s.port.timer_armed(FRAME_TIMER));
  s.state.hovered_row = 0;  // a tooltip timer too
  s.state.leave_started_at = s.port.now();
  sync_timers(s.port, s.state);
  int frames = 0;
  // The cap makes a dock that stays visible fail the test instead of looping on. Clearing the
  // calls on each pass leaves those of the last frame for the checks below.
  while (s.port.visible() && frames < 20) {
    s.port.clear_calls();
    s.tick();
    ++frames;
  }
  // Three frames make 99 ms, short of 130; the fourth reaches 132.
  EXPECT_EQ(frames, 4) << "130 ms of hide at 33 ms a frame";
  EXPECT_EQ(s.state.animation.phase, render::DockAnimationPhase::hidden);
  EXPECT_TRUE(s.port.armed.empty());
  EXPECT_EQ(s.state.timer_armed, (std::array<bool, 3>{false, false, false}));
  ASSERT_GE(s.port.calls.size(), 2u);
  EXPECT_EQ(s.port.calls_of(Kind::hide).size(), 1u);
  EXPECT_EQ(s.port.calls_of(Kind::present).size(), 1u) << "the last hiding frame is still presented";
}

TEST(DockPresent, EveryAnimatedSceneSettlesAndLeavesNoTimer) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas capture nothing and get the scene as an argument.
    void (*act)(DockScene&);
  };
  const Case cases[] = {
      {"a show", [](DockScene&) {}},
      {"an arrival", [](DockScene& s) { s.set_items(testing::numbered_items(4)); }},
      {"a leave", [](DockScene& s) { s.set_items(testing::numbered_items(1)); }},
      {"a menu", [](DockScene& s) {
         s.state.menu_model.dock_menu = [](std::size_t) { return build_dock_menu(0); };
         s.state.open_menu = OpenMenu::dock();
       }},
      {"a card", [](DockScene& s) {
         s.point_at(70, 100);
         s.state.hovered_row = 0;
         s.state.tooltip_visible = true;
       }},
      {"a card's end", [](DockScene& s) {
         s.state.hovered_row.reset();
         s.state.tooltip_visible = false;
         s.point_at(kPointerOutside, kPointerOutside);
       }},
      {"a rich card", [](DockScene& s) {
         s.port.hold(ModifierKey::shift);
         s.state.hovered_row = 1;
         s.state.tooltip_visible = true;
       }},
  };
  // One scene runs through the whole table, so order matters: "a card's end" needs the card that
  // the case before it opened.
  DockScene s(scene_preferences(false));
  s.set_items(testing::numbered_items(3));
  s.show();
  for (const auto& c : cases) {
    c.act(s);
    // This frame has to see the change and start the animation; settling first could find nothing
    // in motion.
    s.tick();
    const auto spent = s.settle();
    EXPECT_LT(spent, milliseconds(2000)) << c.what;
    EXPECT_FALSE(s.state.animation.is_animating()) << c.what;
    // The tooltip timer waits for the card's delay, not for the animation.
    EXPECT_FALSE(s.port.timer_armed(FRAME_TIMER)) << c.what;
    EXPECT_FALSE(s.port.timer_armed(AUTOHIDE_TIMER)) << c.what;
  }
}

// A plain card is 34 high and a rich one 48, or 168 once some item in the stash is an image or has
// a preview. That need not be the hovered item: row 0 is the plain file in both of the 168 cases.
TEST(DockPresent, CardHeightTargets) {
  struct Case {
    const char* what;
    std::vector<state::StashItem> items;
    bool hovered;
    std::uint32_t pending;
    bool key;
    float expected;
  };
  auto image = stash_item("i", "pic.png", state::StashItemKind::image);
  auto doc = stash_item("d", "notes.txt");
  auto doc_with_preview = doc;
  doc_with_preview.preview = "text";
  const Case cases[] = {
      {"empty, nothing", {}, false, 0, false, 0},
      {"empty, a pending job", {}, false, 1, false, 34},
      {"items, plain card", {doc}, true, 0, false, 34},
      {"rich over a plain file", {doc}, true, 0, true, 48},
      {"rich over text with a preview", {doc, doc_with_preview}, true, 0, true, 168},
      {"rich with an image anywhere", {doc, image}, true, 0, true, 168},
      {"key held, nothing hovered", {image}, false, 0, true, 34},
  };
  for (const auto& c : cases) {
    DockScene s;
    s.set_items(c.items);
    if (c.hovered) s.state.hovered_row = 0;
    s.state.pending_ingest_jobs->store(c.pending);
    s.port.hold(ModifierKey::shift, c.key);
    s.show();
    // The target is set at once, while the height itself eases towards it, so one show() is
    // enough.
    EXPECT_EQ(s.state.animation.tooltip_height_target, c.expected) << c.what;
  }
}

TEST(DockPresent, QuickLookKeyFollowsThePreference) {
  struct Case {
    preferences::QuickLookModifier pref;
    ModifierKey held;
    bool rich;
  };
  using preferences::QuickLookModifier;
  const Case cases[] = {{QuickLookModifier::shift, ModifierKey::shift, true},
                        {QuickLookModifier::shift, ModifierKey::control, false},
                        {QuickLookModifier::control, ModifierKey::control, true},
                        {QuickLookModifier::option, ModifierKey::alt, true},
                        {QuickLookModifier::command, ModifierKey::super, true},
                        {QuickLookModifier::none, ModifierKey::shift, false}};
  for (const auto& c : cases) {
    auto prefs = scene_preferences();
    prefs.dropZone.quicklookModifier = c.pref;
    DockScene s(prefs);
    s.set_items({stash_item("d", "notes.txt")});
    s.state.hovered_row = 0;
    s.port.hold(c.held);
    s.show();
    // notes.txt has no preview, so 48 means the rich card and 34 the plain one. With `none`, a
    // held shift changes nothing.
    EXPECT_EQ(s.state.animation.tooltip_height_target, c.rich ? 48 : 34) << static_cast<int>(c.pref);
  }
}

TEST(DockPresent, CanvasesAreReusedInSteadyState) {
  DockScene s(scene_preferences(false));
  s.set_items(testing::numbered_items(5));
  s.show();
  s.settle();
  s.tick();
  // Counted after the animation has settled and one more tick has run, so canvases made for
  // changing sizes are already in the number.
  const auto made = s.state.render_cache->canvas_allocations;
  for (int i = 0; i < 10; ++i) s.tick();
  EXPECT_EQ(s.state.render_cache->canvas_allocations, made);
}

}  // namespace
}  // namespace quorvantel::modules::native_dock
