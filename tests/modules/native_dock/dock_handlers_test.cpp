// The dock's message, timer, pointer, drag-out and drop rules with the fake window and clock.

#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "fakes/fake_dock_window.hpp"
#include "modules/native_dock/dock_drop.hpp"
#include "modules/native_dock/dock_messages.hpp"
#include "modules/native_dock/dock_pointer.hpp"
#include "modules/stash/jobs/launch.hpp"
#include "support/eventually.hpp"
#include "support/job_fixture.hpp"

namespace quorvantel::modules::native_dock {
namespace {

using namespace std::chrono_literals;
using render::DockAnimationPhase;

// Calls the handlers directly on one DockContext, with a clock that moves only when a test
// advances it and hooks that merely record. The members are public because the case tables reach
// them through a DockHandlers reference, which protected access would not allow from a derived
// test class.
class DockHandlers : public testing::JobFixture {
 public:
  DockHandlers() {
    s.app = *app;
    s.stash = stash;
    s.preferences = state->preferences;
    s.pending_ingest_jobs = std::make_shared<std::atomic<std::uint32_t>>(0);
    s.show_request = std::make_shared<NativeDockHandle::ShowSlot>();
    // The frame presenter is another unit: here a present only leaves the dock's place.
    win.rect = ScreenRect{800, 900, 1124, 1036};
    // Far outside the window's rectangle, so by default the pointer does not hold the dock.
    win.cursor = ScreenPoint{0, 0};
  }

  // Preferences are replaced as a whole, so this copies, edits and puts back. The dock is not
  // told: a test that needs it to react must also send WM_DOCK_PREFS_CHANGED.
  void set_prefs(const std::function<void(preferences::Preferences&)>& edit) {
    auto p = *s.preferences->get();
    edit(p);
    s.preferences->replace(p);
  }
  // Time moves before the timer runs, so after n steps the handler has seen exactly n * step.
  void tick(std::chrono::milliseconds step) {
    win.port.advance(step);
    on_dock_timer(dock, AUTOHIDE_TIMER);
  }
  // Jobs run on real pool threads that the fake clock does not drive, so this polls the shared
  // count until it is zero.
  void wait_jobs() {
    quorvantel::testing::eventually([&] { return s.pending_ingest_jobs->load() == 0; });
  }
  // A drop's job running with the pointer resting on the body.
  void busy_under_pointer() {
    // The body is in window coordinates and the cursor in screen coordinates. With the window at
    // (800, 900) the cursor is at (20, 20) in the window, inside the body that starts at (10, 10).
    s.pending_ingest_jobs->store(1);
    s.body_rect = {10, 10, 300, 110};
    win.cursor = ScreenPoint{820, 920};
  }
  // Either counts, since a hide may still be animating or already have taken the window away.
  bool hiding() const { return s.animation.phase == DockAnimationPhase::hiding || !win.port.window_visible; }

  fakes::FakeDockWindow win;
  DockState s;
  std::vector<std::pair<std::string, std::string>> emitted;
  int presents = 0;
  std::vector<std::string> hooks_run;  // "present", "palette", "sentinel", in order
  // Works on the fixture's own s and win, so a test can assign a fresh DockState to s and the
  // context sees it. Declared last because the members it refers to must be constructed first.
  DockContext dock{win, s,
                   DockHooks{.present =
                                 [this] {
                                   ++presents;
                                   hooks_run.push_back("present");
                                 },
                             .rebuild_palette = [this] { hooks_run.push_back("palette"); },
                             .reposition_sentinel = [this] { hooks_run.push_back("sentinel"); },
                             .emit = [this](std::string_view e, std::string j) { emitted.emplace_back(e, j); }},
                   std::make_shared<std::atomic<bool>>(false),
                   std::nullopt,
                   nullptr,
                   {},
                   false};
};

TEST_F(DockHandlers, TimedShowHidesAtTheFirstTickAtOrAfterItsCountdown) {
  win.cursor = ScreenPoint{100, 100};  // far from the dock
  // The last argument is the countdown in milliseconds: 24 ticks make 2400 and the dock stays, the
  // 25th reaches 2500 and it goes. The pointer is far off, as one near the dock would restart the
  // countdown instead.
  on_dock_message(dock, WM_DOCK_SHOW, 2, 2500);
  EXPECT_TRUE(dock.shown->load());
  EXPECT_TRUE(win.port.timer_armed(AUTOHIDE_TIMER));
  for (int i = 0; i < 24; ++i) tick(100ms);
  EXPECT_FALSE(hiding());
  tick(100ms);
  EXPECT_TRUE(hiding());
  // A timed show pins the dock as well, so the flag alone does not keep a running countdown from
  // ending.
  EXPECT_TRUE(s.pinned);
}

TEST_F(DockHandlers, PointerOnTheDockCancelsTheCountdownAndExplicitShowsNeverHide) {
  on_dock_message(dock, WM_DOCK_SHOW, 2, 2500);
  on_dock_mouse_move(dock, 10, 10);
  // The move clears the countdown for good. Moving the cursor away afterwards does not bring it
  // back, because only a reported leave or another show could, so 4 s of ticks pass without a
  // hide.
  EXPECT_FALSE(s.leave_started_at);
  win.cursor = ScreenPoint{100, 100};
  for (int i = 0; i < 40; ++i) tick(100ms);
  EXPECT_FALSE(hiding());

  // Shown with 0, the dock ignores a pointer leave: no countdown starts at all.
  on_dock_message(dock, WM_DOCK_SHOW, 0, 0);
  on_dock_mouse_leave(dock);
  EXPECT_FALSE(s.leave_started_at);
  for (int i = 0; i < 40; ++i) tick(100ms);
  EXPECT_FALSE(hiding());
}

TEST_F(DockHandlers, LeaveStartsTheCountdownOnlyWhenNothingHoldsTheDock) {
  struct Case {
    const char* name;
    std::function<void(DockHandlers&)> arrange;
    std::optional<std::int64_t> want_delay;
  };
  // The level sets how long the dock lingers: 250, 400 or 700 ms. A peek reveal guards it for 600
  // ms, so a leave at 599 ms starts nothing and one at 600 ms does. An open menu, a press, or a
  // job with the pointer still on the body also keeps a countdown from starting.
  const std::vector<Case> cases{
      {"level 0", [](DockHandlers&) {}, 250},
      {"level 1", [](DockHandlers& t) { t.s.interaction_level = 1; }, 400},
      {"level 2", [](DockHandlers& t) { t.s.interaction_level = 2; }, 700},
      {"peek revealed 599 ms ago",
       [](DockHandlers& t) { t.s.peek_revealed_at = t.win.port.clock - 599ms; }, std::nullopt},
      {"peek revealed 600 ms ago", [](DockHandlers& t) { t.s.peek_revealed_at = t.win.port.clock - 600ms; }, 250},
      {"menu open", [](DockHandlers& t) { t.s.open_menu = OpenMenu::dock(); }, std::nullopt},
      {"press", [](DockHandlers& t) { t.s.press = TilePress{0, 1, 1}; }, std::nullopt},
      {"job running, pointer on the body", [](DockHandlers& t) { t.busy_under_pointer(); }, std::nullopt},
      // It reports no leave again, so the tick waits for the job instead.
      {"job running, pointer gone", [](DockHandlers& t) { t.s.pending_ingest_jobs->store(1); }, 250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh state drops what the last case arranged, but also the preferences and the job count
    // set by the fixture, so both have to be put back before a handler reads them.
    s = DockState{};
    s.preferences = state->preferences;
    s.pending_ingest_jobs = std::make_shared<std::atomic<std::uint32_t>>(0);
    s.pinned = false;
    win.cursor = ScreenPoint{0, 0};
    c.arrange(*this);
    on_dock_mouse_leave(dock);
    EXPECT_EQ(s.hide_delay_ms, c.want_delay);
    EXPECT_EQ(s.leave_started_at.has_value(), c.want_delay.has_value());
  }
}

TEST_F(DockHandlers, AutoHideTickRules) {
  struct Case {
    const char* name;
    std::function<void(DockHandlers&)> arrange;
    // waits and cancels both leave the dock up but differ afterwards. waits keeps the start time,
    // so a later tick can still hide the dock; cancels clears it, so a new leave or show is needed
    // to start another countdown.
    enum { hides, restarts, waits, cancels } want;
  };
  // The window's left edge is at x = 800. At 61 px the pointer is beyond the 60 px margin and the
  // dock hides; at 50 px it is still near and the countdown starts over. A finished busy spell
  // holds the dock for 5 s and an arrival for 3 s, both limits excluded: 4999 ms waits, 5000 ms
  // hides.
  const std::vector<Case> cases{
      {"61 px away", [](DockHandlers& t) { t.win.cursor = ScreenPoint{800 - 61, 950}; }, Case::hides},
      {"50 px away", [](DockHandlers& t) { t.win.cursor = ScreenPoint{800 - 50, 950}; }, Case::restarts},
      {"busy ended 4999 ms ago", [](DockHandlers& t) { t.s.busy_changed_at = t.win.port.clock - 4999ms; },
       Case::waits},
      {"busy ended 5000 ms ago", [](DockHandlers& t) { t.s.busy_changed_at = t.win.port.clock - 5000ms; },
       Case::hides},
      {"menu opened, pointer gone", [](DockHandlers& t) { t.s.open_menu = OpenMenu::dock(); }, Case::cancels},
      {"item arrived 2 s ago, pointer on the body",
       [](DockHandlers& t) {
         t.s.animation.arrivals["x"] = t.win.port.clock - 2000ms;
         t.s.body_rect = {10, 10, 300, 110};
         t.win.cursor = ScreenPoint{820, 920};
       },
       Case::cancels},
      // Gone, the pointer reports no leave again: the countdown waits out the arrival.
      {"item arrived 2 s ago, pointer gone",
       [](DockHandlers& t) { t.s.animation.arrivals["x"] = t.win.port.clock - 2000ms; }, Case::waits},
      {"item arrived 3 s ago", [](DockHandlers& t) { t.s.animation.arrivals["x"] = t.win.port.clock - 3000ms; },
       Case::hides},
      {"job running, pointer on the body", [](DockHandlers& t) { t.busy_under_pointer(); }, Case::cancels},
      {"job running, pointer gone", [](DockHandlers& t) { t.s.pending_ingest_jobs->store(1); }, Case::waits},
      {"job running, pointer over the margin",
       [](DockHandlers& t) {
         t.busy_under_pointer();
         // (3, 3) in the window: inside its rectangle but outside the body, which begins at (10,
         // 10). Such a pointer counts as gone, so the countdown is kept.
         t.win.cursor = ScreenPoint{803, 903};
       },
       Case::waits},
      {"negative countdown", [](DockHandlers& t) { t.s.hide_delay_ms = -1; }, Case::waits},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s = DockState{};
    s.preferences = state->preferences;
    s.pending_ingest_jobs = std::make_shared<std::atomic<std::uint32_t>>(0);
    s.window_rect = ScreenRect{800, 900, 1124, 1036};
    win.cursor = ScreenPoint{100, 100};
    // The show comes first and the leave is back-dated after it. With 1000 ms gone of a 250 ms
    // countdown the hide is overdue, so only the condition a case arranges can hold the dock.
    on_dock_show(dock, 1, 0);
    s.leave_started_at = win.port.clock - 1000ms;
    s.hide_delay_ms = 250;
    c.arrange(*this);
    on_dock_timer(dock, AUTOHIDE_TIMER);
    switch (c.want) {
      case Case::hides: EXPECT_TRUE(hiding()); break;
      // A near pointer gets a full new 400 ms counted from this tick, whatever the earlier delay
      // was.
      case Case::restarts:
        EXPECT_EQ(s.hide_delay_ms, 400);
        EXPECT_EQ(s.leave_started_at, win.port.clock);
        break;
      case Case::waits:
        EXPECT_FALSE(hiding());
        EXPECT_TRUE(s.leave_started_at);
        break;
      case Case::cancels:
        EXPECT_FALSE(hiding());
        EXPECT_FALSE(s.leave_started_at);
        break;
    }
  }
}

TEST_F(DockHandlers, PeekKeepsThePillAndSwitchingAwayHidesIt) {
  set_prefs([](auto& p) { p.dropZone.hideBehavior = preferences::HideBehavior::peek; });
  on_dock_message(dock, WM_DOCK_PREFS_CHANGED, 0, 0);
  EXPECT_TRUE(s.peeking);
  EXPECT_TRUE(win.port.window_visible);
  // The pill is on screen, yet the shared flag stays false: to the rest of the program a peeking
  // dock does not count as shown.
  EXPECT_FALSE(dock.shown->load());
  on_dock_message(dock, WM_DOCK_SHOW, 1, 0);
  EXPECT_TRUE(dock.shown->load());
  EXPECT_TRUE(s.peek_revealed_at);
  // In peek mode a hide falls back to the pill. The window itself goes away only when the setting
  // leaves peek, below.
  on_dock_message(dock, WM_DOCK_HIDE, 0, 0);
  EXPECT_TRUE(s.peeking);
  EXPECT_TRUE(win.port.window_visible);
  set_prefs([](auto& p) { p.dropZone.hideBehavior = preferences::HideBehavior::autoHide; });
  on_dock_message(dock, WM_DOCK_PREFS_CHANGED, 0, 0);
  EXPECT_FALSE(s.peeking);
  EXPECT_FALSE(win.port.window_visible);
}

// Every settings change takes the new colours and moves the sentinel before anything is drawn,
// whichever way the hide behaviour went.
TEST_F(DockHandlers, PreferencesChangeRebuildsThePaletteAndTheSentinelFirst) {
  using H = preferences::HideBehavior;
  struct Case {
    const char* what;
    H behaviour;
    std::vector<std::string> hooks;
    bool peeking;
  };
  // The order matters, since each case starts from the mode the one before it left: "peek stays"
  // needs the switch just above it, and the last case needs a pill to hide. That last one has no
  // present, because nothing is left to draw.
  const Case cases[] = {
      {"auto-hide stays", H::autoHide, {"palette", "sentinel", "present"}, false},
      {"to peek: the pill", H::peek, {"palette", "sentinel", "present"}, true},
      {"peek stays: redrawn", H::peek, {"palette", "sentinel", "present"}, true},
      {"away from peek: hidden", H::autoHide, {"palette", "sentinel"}, false},
  };
  for (const auto& c : cases) {
    set_prefs([&](auto& p) { p.dropZone.hideBehavior = c.behaviour; });
    hooks_run.clear();
    on_dock_message(dock, WM_DOCK_PREFS_CHANGED, 0, 0);
    EXPECT_EQ(hooks_run, c.hooks) << c.what;
    EXPECT_EQ(s.peeking, c.peeking) << c.what;
  }
}

TEST_F(DockHandlers, QuickPreviewNamesTheItemDrawnAtTheHoveredRow) {
  const auto a = stage("a.txt"), b = stage("b.txt");
  struct Case {
    const char* name;
    std::function<void(DockHandlers&)> arrange;
    std::optional<std::string> want;
  };
  // The payload is the item's id as a JSON string, quotes included. The last case removes b from
  // the stash for good, so it has to stay last.
  const std::vector<Case> cases{
      {"hovered", [](DockHandlers&) {}, "\"" + b.id + "\""},
      {"hidden", [](DockHandlers& t) { t.win.port.window_visible = false; }, std::nullopt},
      {"peeking", [](DockHandlers& t) { t.s.peeking = true; }, std::nullopt},
      {"no hover", [](DockHandlers& t) { t.s.hovered_row.reset(); }, std::nullopt},
      // The list changed under the frame: the row's item, not whatever holds index 1 now.
      {"removed since the frame", [&](DockHandlers&) { manager.remove(b.id); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    emitted.clear();
    // Restores the visible, hovered starting point that the earlier cases have spoilt. The
    // row-to-id list stands in for a drawn frame.
    win.port.window_visible = true;
    s.peeking = false;
    s.hovered_row = 1;
    s.row_item_ids = {a.id, b.id};
    c.arrange(*this);
    on_dock_quick_preview(dock);
    if (c.want) {
      ASSERT_EQ(emitted.size(), 1u);
      EXPECT_EQ(emitted[0].first, "dock-quick-preview");
      EXPECT_EQ(emitted[0].second, *c.want);
    } else {
      EXPECT_TRUE(emitted.empty());
    }
  }
}

TEST_F(DockHandlers, HitTestTakesTheBodyAndOpenMenuEntriesOnly) {
  s.body_rect = {10, 10, 100, 50};
  s.menu_rects = {{200, 0, 50, 20}};
  // The body covers x 10 to 110: its left edge hits and its right edge does not. Menu rectangles
  // left over from a frame count only while a menu is open.
  EXPECT_TRUE(dock_hit_test(s, 10, 10));
  EXPECT_FALSE(dock_hit_test(s, 110, 10));
  EXPECT_FALSE(dock_hit_test(s, 210, 5));
  s.open_menu = OpenMenu::dock();
  EXPECT_TRUE(dock_hit_test(s, 210, 5));
  // A body without width takes no hits, as before anything has been drawn.
  s.body_rect.w = 0;
  EXPECT_FALSE(dock_hit_test(s, 20, 20));
}

TEST_F(DockHandlers, FirstMoveOverThePillPostsAnActivationShowAtTheScreenPoint) {
  s.peeking = true;
  on_dock_mouse_move(dock, 12, 30);
  ASSERT_EQ(win.posts.size(), 1u);
  EXPECT_EQ(win.posts[0].message, WM_DOCK_SHOW);
  EXPECT_EQ(win.posts[0].wparam, 1u);
  ASSERT_TRUE(s.show_request->request);
  // Window point (12, 30) plus the window's corner (800, 900) gives (812, 930). The point travels
  // in the shared slot beside the message, and the move itself draws nothing; the posted show
  // does.
  EXPECT_EQ(s.show_request->request->x, 812);
  EXPECT_EQ(s.show_request->request->y, 930);
  EXPECT_EQ(presents, 0);
}

// The show the pill posts is handled after the move that left peeking: it still counts as a
// peek reveal, so the guard after it keeps a leave from collapsing the dock at once.
TEST_F(DockHandlers, TheShowPostedFromThePillIsAPeekReveal) {
  set_prefs([](auto& p) { p.dropZone.hideBehavior = preferences::HideBehavior::peek; });
  on_dock_message(dock, WM_DOCK_PREFS_CHANGED, 0, 0);
  ASSERT_TRUE(s.peeking);
  win.posts.clear();
  on_dock_mouse_move(dock, 12, 30);
  ASSERT_EQ(win.posts.size(), 1u);
  // Feeds the posted message back by hand, since the fake window only records it. Peeking ended
  // with the move, so the reveal has to be remembered until this show is handled.
  on_dock_message(dock, win.posts[0].message, win.posts[0].wparam, win.posts[0].lparam);
  ASSERT_TRUE(s.peek_revealed_at);
  EXPECT_EQ(*s.peek_revealed_at, win.port.clock);
  EXPECT_EQ(s.animation.phase, DockAnimationPhase::shown);
  // A later show of the engine's own is no peek reveal.
  on_dock_message(dock, WM_DOCK_SHOW, 1, 0);
  EXPECT_FALSE(s.peek_revealed_at);
}

TEST_F(DockHandlers, HoverKeepsTheLastTileInGapsAndClearsItOverTheOverflowTile) {
  s.row_rects = {{0, 0, 50, 50}, {60, 0, 50, 50}};
  s.overflow_tile_rect = Rect{120, 0, 50, 50};
  on_dock_mouse_move(dock, 70, 10);
  // The tiles cover x 0 to 50 and 60 to 110. At 55 the pointer is on neither, and row 1 stays
  // hovered, so crossing from tile to tile does not drop the hover. The overflow tile is a target
  // of its own and does clear it.
  EXPECT_EQ(s.hovered_row, 1u);
  EXPECT_EQ(s.interaction_level, 2);
  on_dock_mouse_move(dock, 55, 10);  // the gap
  EXPECT_EQ(s.hovered_row, 1u);
  on_dock_mouse_move(dock, 130, 10);
  EXPECT_FALSE(s.hovered_row);
  EXPECT_TRUE(s.overflow_tile_hovered);
}

TEST_F(DockHandlers, RightClickTogglesTheMenus) {
  s.row_rects = {{0, 0, 50, 50}};
  // A click on a tile opens that item's menu. With any menu open the next click only closes it,
  // wherever it lands, so the dock's own menu takes a third click.
  toggle_dock_menu(dock, 10, 10);
  EXPECT_EQ(s.open_menu, OpenMenu::item(0));
  toggle_dock_menu(dock, 300, 10);
  EXPECT_EQ(s.open_menu, OpenMenu::none());
  toggle_dock_menu(dock, 300, 10);
  EXPECT_EQ(s.open_menu, OpenMenu::dock());
}

TEST_F(DockHandlers, CursorNearTheDockWithin60PxEdgesIncluded) {
  const ScreenRect r{100, 100, 200, 200};
  struct Case {
    ScreenPoint cursor;
    bool near;
  };
  // The limits are 100 - 60 = 40 and 200 + 60 = 260, both included. Each axis is checked on its
  // own: (260, 260) still counts as near although the corner is about 85 px away in a straight
  // line.
  for (const auto& c : std::vector<Case>{{{40, 150}, true}, {{39, 150}, false}, {{260, 260}, true},
                                         {{261, 150}, false}, {{150, 39}, false}, {{150, 261}, false}}) {
    win.cursor = c.cursor;
    EXPECT_EQ(cursor_near_dock(win, r), c.near) << c.cursor.x << "," << c.cursor.y;
  }
  // With no cursor position to be had, the answer is not near.
  win.cursor.reset();
  EXPECT_FALSE(cursor_near_dock(win, r));
}

TEST_F(DockHandlers, SelectionDecidesWhatADragTakes) {
  auto item = [](std::string id, bool selected) {
    state::StashItem i;
    i.id = std::move(id);
    i.selected = selected;
    return i;
  };
  auto ids = [](const std::vector<state::StashItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.id);
    return out;
  };
  using V = std::vector<std::string>;
  // A drag from a selected item takes the whole selection in list order; from an unselected one it
  // takes that item alone and leaves the selection out. An id no longer in the list takes nothing,
  // even when others are selected.
  EXPECT_EQ(ids(collect_selected_items({item("a", true), item("b", false), item("c", true)}, "c")), (V{"a", "c"}));
  EXPECT_EQ(ids(collect_selected_items({item("a", true), item("b", false), item("c", true)}, "b")), (V{"b"}));
  EXPECT_EQ(ids(collect_selected_items({item("a", true), item("b", false)}, "a")), (V{"a"}));
  EXPECT_TRUE(collect_selected_items({item("a", true)}, "gone").empty());
}

TEST_F(DockHandlers, DragStartsPastFivePxAndLeavesOutMissingFiles) {
  const auto a = stage("a.txt"), b = stage("b.txt");
  s.row_rects = {{0, 0, 50, 50}, {60, 0, 50, 50}};
  s.row_item_ids = {a.id, b.id};
  on_dock_left_down(dock, 10, 10);
  // The offset (3, 4) has length 5 and is still a click. The next move makes it (3, 5), about 5.8,
  // which starts the drag.
  on_dock_mouse_move(dock, 13, 14);  // exactly 5 px
  EXPECT_TRUE(win.drags.empty());
  on_dock_mouse_move(dock, 13, 15);
  ASSERT_EQ(win.drags.size(), 1u);
  EXPECT_EQ(win.drags[0], (std::vector<std::filesystem::path>{staged(a)}));
  // Starting the drag uses up the press, so further moves cannot start a second one.
  EXPECT_FALSE(s.press);
  // The drag must be ended before the next press, or the dock would still count as dragging.
  on_dock_drag_finished(dock, DragOutcome::cancelled);

  // Its staged file gone: nothing to drag, and the press is spent.
  (void)platform::remove_all(folder(b));
  on_dock_left_down(dock, 70, 10);
  on_dock_mouse_move(dock, 90, 10);
  EXPECT_EQ(win.drags.size(), 1u);
  EXPECT_FALSE(s.press);
}

TEST_F(DockHandlers, OnlyATargetThatTookTheFilesTakesTheItemsOut) {
  for (const auto outcome : {DragOutcome::refused, DragOutcome::cancelled, DragOutcome::dropped_copy}) {
    SCOPED_TRACE(static_cast<int>(outcome));
    // Items that were not taken stay in the stash from round to round, so each round stages its
    // own and points row 0 at that id.
    const auto a = stage("a.txt");
    s.row_rects = {{0, 0, 50, 50}};
    s.row_item_ids = {a.id};
    s.hovered_row = 0;
    emitted.clear();
    on_dock_left_down(dock, 10, 10);
    on_dock_mouse_move(dock, 30, 10);
    ASSERT_TRUE(dock.dragging);
    on_dock_drag_finished(dock, outcome);
    // The expectation comes from the same predicate, so this pins that the removal, the event and
    // the cleared hover follow it, not what it answers for each outcome.
    const bool took = target_took_files(outcome);
    EXPECT_EQ(manager.get(a.id).has_value(), !took);
    EXPECT_EQ(emitted.size(), took ? 1u : 0u);
    if (took) {
      EXPECT_EQ(emitted[0].first, "stash-changed");
      // The tile under the pointer is gone, so the old row index would name another item or none.
      EXPECT_FALSE(s.hovered_row);
    }
  }
}

TEST_F(DockHandlers, DropStagesThroughTheIngestPoolAndRefusesTheDocksOwnDrag) {
  util::WorkerPool pool(2);
  dock.ingest_pool = &pool;
  testing::write(dir / "in" / "one.txt", "1");
  testing::write(dir / "in" / "two.txt", "2");
  // Simulates the dock's own drag coming back over it. Such a drop must stage nothing, or the item
  // would be taken in twice.
  dock.dragging = true;
  handle_dock_drop(dock, {dir / "in" / "one.txt"});
  wait_jobs();
  EXPECT_TRUE(manager.snapshot()->empty());

  dock.dragging = false;
  handle_dock_drop(dock, {dir / "in" / "one.txt", dir / "in" / "two.txt"});
  // The posts were not cleared in between, so this single refresh also shows that the refused drop
  // posted none.
  ASSERT_EQ(win.posts.size(), 1u);
  EXPECT_EQ(win.posts[0].message, WM_DOCK_REFRESH);
  // The jobs use the local pool and the fixture's state, so they must be done before the checks
  // and before the test ends.
  wait_jobs();
  EXPECT_EQ(manager.snapshot()->size(), 2u);
  EXPECT_EQ(s.pending_ingest_jobs->load(), 0u);
  // Move mode (the default) took the sources.
  EXPECT_FALSE(testing::present(dir / "in" / "one.txt"));
}

TEST_F(DockHandlers, AStagedCopyDroppedBackInIsCopiedEvenInMoveMode) {
  const auto a = stage("a.txt");
  util::WorkerPool pool(1);
  dock.ingest_pool = &pool;
  handle_dock_drop(dock, {staged(a)});
  wait_jobs();
  // The first item still refers to that staged file, and moving it would leave that item without
  // its data. So the drop makes a second item from a copy and the file stays.
  EXPECT_EQ(manager.snapshot()->size(), 2u);
  EXPECT_TRUE(testing::present(staged(a)));
  EXPECT_TRUE(modules::stash::jobs::lies_in_staging_root(staged(a)));
  EXPECT_FALSE(modules::stash::jobs::lies_in_staging_root(dir / "src" / "a.txt"));
}

}  // namespace
}  // namespace quorvantel::modules::native_dock

namespace quorvantel::modules::native_dock {
namespace {

TEST_F(DockHandlers, APressDragsTheItemDrawnAtItsRowAndAGoneItemNothing) {
  const auto a = stage("a.txt"), b = stage("b.txt");
  s.row_rects = {{0, 0, 50, 50}, {60, 0, 50, 50}};
  // The frame the user saw drew b first; the stash has a there now.
  s.row_item_ids = {b.id, a.id};
  // Row 0 was drawn as b, so b's file is dragged although the stash lists a first.
  on_dock_left_down(dock, 10, 10);
  on_dock_mouse_move(dock, 30, 10);
  ASSERT_EQ(win.drags.size(), 1u);
  EXPECT_EQ(win.drags[0], (std::vector<std::filesystem::path>{staged(b)}));
  on_dock_drag_finished(dock, DragOutcome::cancelled);

  ASSERT_TRUE(manager.remove(b.id));
  // b is gone, and the row still names it. The press must come to nothing, not slide over to the
  // item now in that place.
  on_dock_left_down(dock, 10, 10);
  on_dock_mouse_move(dock, 30, 10);
  EXPECT_EQ(win.drags.size(), 1u);
  EXPECT_FALSE(dock.dragging);
}

// The jobs' own refreshes, with the busy count each one saw.
class CountingPort final : public DockPort {
 public:
  explicit CountingPort(std::shared_ptr<std::atomic<std::uint32_t>> pending) : pending_(std::move(pending)) {}
  // Called from a pool thread while the test thread reads the result, hence the lock in both
  // methods.
  void post(std::uint32_t message, std::uint64_t, std::int64_t) override {
    std::lock_guard lock(mutex_);
    if (message == WM_DOCK_REFRESH) seen_.push_back(pending_->load());
  }
  std::size_t refreshes() {
    std::lock_guard lock(mutex_);
    return seen_.size();
  }

 private:
  std::shared_ptr<std::atomic<std::uint32_t>> pending_;
  std::mutex mutex_;
  std::vector<std::uint32_t> seen_;
};

TEST_F(DockHandlers, ADropIsBusyAtOnceAndRefreshesOnceThenOncePerJob) {
  // Copy mode keeps the sources, which the last check relies on; the default would move them away.
  set_prefs([](auto& p) { p.dropZone.dragInMode = preferences::DragInMode::copy; });
  util::WorkerPool pool(1);
  // Declared after the pool, so if an assertion ends the test early the promise is destroyed
  // first. That makes its future ready, and the waiting task ends instead of blocking the pool's
  // only worker for ever.
  std::promise<void> gate;
  pool.submit([opened = gate.get_future().share()] { opened.wait(); });  // no job ends before the checks
  dock.ingest_pool = &pool;
  auto port = std::make_shared<CountingPort>(s.pending_ingest_jobs);
  NativeDockHandle self;
  // Jobs report through this port and the drop itself through the fake window, so the refresh at
  // drop time and those of the jobs can be counted apart.
  self.port = port;
  self.pending_ingest_jobs = s.pending_ingest_jobs;
  dock.self = self;
  testing::write(dir / "in" / "one.txt", "1");
  testing::write(dir / "in" / "two.txt", "2");
  testing::write(dir / "in" / "box" / "x.txt", "x");
  testing::write(dir / "in" / "box" / "y.txt", "y");

  handle_dock_drop(dock, {dir / "in" / "one.txt", dir / "in" / "two.txt", dir / "in" / "box"});
  // The count is raised in the drop call itself, one per dropped path, with the only worker still
  // blocked at the gate. So the dock is busy before any job has run.
  EXPECT_EQ(s.pending_ingest_jobs->load(), 3u);
  ASSERT_EQ(win.posts.size(), 1u);
  EXPECT_EQ(win.posts[0].message, WM_DOCK_REFRESH);
  EXPECT_EQ(port->refreshes(), 0u);
  gate.set_value();
  wait_jobs();
  EXPECT_EQ(port->refreshes(), 3u);
  // The folder is one item, not one per file inside.
  EXPECT_EQ(manager.snapshot()->size(), 3u);
  EXPECT_TRUE(testing::present(dir / "in" / "one.txt"));
}

}  // namespace
}  // namespace quorvantel::modules::native_dock

namespace quorvantel::modules::native_dock {
namespace {

// The drag holds the pointer, so its leave goes unreported: the end of the drag stands in.
// Past the body the window takes no pointer events, so the margin counts as gone too.
TEST_F(DockHandlers, ADragThatEndsOffTheBodyCountsAsItsLeave) {
  const std::vector<std::pair<const char*, ScreenPoint>> cases{
      {"pointer away", {100, 100}}, {"pointer over the margin", {803, 903}}, {"pointer on the body", {820, 920}}};
  for (const auto& [name, cursor] : cases) {
    SCOPED_TRACE(name);
    const auto a = stage("a.txt");
    on_dock_message(dock, WM_DOCK_SHOW, 1, 0);
    s.body_rect = {10, 10, 300, 110};
    s.row_rects = {{20, 20, 50, 50}};
    s.row_item_ids = {a.id};
    win.cursor = cursor;
    // The press is 10 px into the tile and the move goes 20 px, well past the drag threshold. The
    // handlers take window coordinates, while the end of the drag looks at the screen cursor set
    // above.
    on_dock_left_down(dock, 30, 30);
    on_dock_mouse_move(dock, 50, 30);
    ASSERT_TRUE(dock.dragging);
    on_dock_drag_finished(dock, DragOutcome::refused);
    // Only the third case has x = 820, the pointer on the body; both others must start the
    // countdown.
    EXPECT_EQ(s.leave_started_at.has_value(), cursor.x != 820);
    EXPECT_FALSE(s.leave_tracking_armed);
  }
}

// A tile dragged out right after it came in, refused, let go far away: the dock goes once
// the arrival is 3 s old (before, nothing would ever restart the cancelled countdown).
TEST_F(DockHandlers, ARefusedDragSoonAfterAnArrivalStillEndsInAHide) {
  const auto a = stage("a.txt");
  on_dock_message(dock, WM_DOCK_SHOW, 1, 0);
  s.body_rect = {10, 10, 300, 110};
  s.row_rects = {{20, 20, 50, 50}};
  s.row_item_ids = {a.id};
  s.animation.arrivals[a.id] = win.port.clock;
  win.cursor = ScreenPoint{820, 920};
  on_dock_left_down(dock, 30, 30);
  on_dock_mouse_move(dock, 50, 30);
  ASSERT_TRUE(dock.dragging);
  // Time passes without ticks while the drag is under way, so the arrival is 1 s old when the drag
  // ends.
  win.port.advance(1000ms);
  win.cursor = ScreenPoint{1500, 400};
  on_dock_drag_finished(dock, DragOutcome::refused);
  // 1000 ms plus 19 * 100 makes the arrival 2900 ms old: the leave countdown has long run out, but
  // the tick waits and keeps it. The next tick reaches 3000 ms and hides.
  for (int i = 0; i < 19; ++i) tick(100ms);
  EXPECT_FALSE(hiding());
  EXPECT_TRUE(s.leave_started_at);
  tick(100ms);
  EXPECT_TRUE(hiding());
}

}  // namespace
}  // namespace quorvantel::modules::native_dock
