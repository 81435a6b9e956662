// The dock's clicks: menus used and closed by what the last frame drew, the remove badge,
// selection, presses, the empty-dock hint and double clicks.

#include <gtest/gtest.h>

#include "support/dock_click_fixture.hpp"

namespace quorvantel::modules::native_dock {
namespace {

using testing::stash_item;

// Keeps the items as they were when staged. Moves and removals in the manager do not touch this
// copy, so tests can still name an item's id or path after the list has changed.
class DockClicks : public testing::DockClickFixture {
 protected:
  // Three staged files a.txt, b.txt, c.txt (copy mode).
  void three() {
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) items.push_back(stage(n));
  }
  std::vector<state::StashItem> items;
};

TEST(DockClickGeometry, RemoveBadgeIncludesItsEdgesAndRowsExcludeTheirs) {
  // The row covers x 100 to 140 and y 50 to 90, without its right and bottom edges. The badge
  // covers x 126 to 144 and y 46 to 64 with its edges, so it stands out 4 px above and to the
  // right of the row, and a hit on it need not be a hit on the row.
  const Rect row{100, 50, 40, 40};
  struct Case {
    float x, y;
    bool badge, row;
  } cases[] = {
      {126, 46, true, false},   // the badge's top-left corner
      {144, 64, true, false},   // its bottom-right corner
      {125.9f, 50, false, true},
      {144.1f, 60, false, false},
      {140, 60, true, false},   // the row's right edge: outside the row, inside the badge
      {120, 90, false, false},  // the row's bottom edge
      {100, 50, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(in_remove_badge(row, c.x, c.y), c.badge) << c.x << "," << c.y;
    EXPECT_EQ(row.contains(c.x, c.y), c.row) << c.x << "," << c.y;
  }
}

TEST_F(DockClicks, ClickOutsideAnOpenMenuOnlyClosesIt) {
  three();
  open_item_menu(0);
  // Clicks are matched against the rectangles the last frame drew, so without these the menu would
  // not really be on screen.
  ASSERT_FALSE(s.menu_rects.empty());
  s.hovered_row = 1;
  // With no menu open the same click would start a press on row 1. Here the menu swallows it: no
  // press, no event, no item lost.
  click_row_middle(1);
  EXPECT_FALSE(s.open_menu.is_open());
  EXPECT_FALSE(s.press);
  EXPECT_TRUE(emitted.empty());
  EXPECT_EQ(manager.snapshot()->size(), 3u);
}

TEST_F(DockClicks, MoreExpandsTheMenuAndARevealedEntryRuns) {
  three();
  open_item_menu(1);
  ASSERT_EQ(entry_labels().back(), "More…");
  // A hover set on purpose: expanding the menu must drop the old index.
  s.hovered_menu_entry = 0;
  click_entry("More…");
  EXPECT_TRUE(s.open_menu.is_open());
  EXPECT_TRUE(s.menu_show_more);
  EXPECT_FALSE(s.hovered_menu_entry);
  ASSERT_EQ(entry_labels().back(), "Email...");
  // An entry beyond More runs against the item the menu was opened for. Running it also resets the
  // expanded flag, so the next menu starts short again.
  click_entry("Copy Path");
  EXPECT_FALSE(s.open_menu.is_open());
  EXPECT_FALSE(s.menu_show_more);
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"clipboard " + *items[1].stagedPath}));
  EXPECT_EQ(toasts(), (std::vector<std::string>{"info|Path copied|" + *items[1].stagedPath}));
}

TEST_F(DockClicks, AnItemMenuRunsOnTheItemItWasOpenedForWhenTheListMoves) {
  three();
  open_item_menu(1);  // b.txt
  // The list changes before the click: b moves to the front, a new item comes in.
  manager.move_by(items[1].id, -1);
  stage("d.txt");
  click_entry("Release");
  EXPECT_EQ(names_of_items(), (std::vector<std::string>{"a.txt", "c.txt", "d.txt"}));
}

TEST_F(DockClicks, ADockMenuEntryRunsAsDrawnAfterTheListChanged) {
  open_dock_menu();  // empty stash: Open Settings, Hide
  ASSERT_EQ(entry_labels(), (std::vector<std::string>{"Open Settings", "Hide"}));
  three();  // items arrive before the click
  // Hide was the second entry when drawn. Rebuilt for a filled stash, the menu would have Clear
  // All in that place, so the untouched dialog and the three remaining items show that the drawn
  // entry ran.
  click_entry("Hide");
  EXPECT_FALSE(win.port.window_visible);
  EXPECT_FALSE(dock.shown->load());
  EXPECT_TRUE(dialog->asked.empty());
  EXPECT_EQ(manager.snapshot()->size(), 3u);
}

TEST_F(DockClicks, AnItemGoneSinceTheFrameGetsNothing) {
  three();
  open_item_menu(0);
  (void)manager.remove(items[0].id);
  // The menu outlived its item. The click still closes it but reaches neither the shell nor the
  // user.
  click_entry("Open");
  EXPECT_TRUE(shell.calls().empty());
  EXPECT_TRUE(toasts().empty());
  EXPECT_FALSE(s.open_menu.is_open());
}

TEST_F(DockClicks, ClearAllAsksFirst) {
  three();
  // Declining comes first because the accepted round empties the stash. emitted is not cleared
  // between the rounds, so the single event at the end also shows that declining sent none.
  for (const bool ok : {false, true}) {
    open_dock_menu();
    ASSERT_EQ(entry_labels(), (std::vector<std::string>{"Open Settings", "Clear All", "Hide"}));
    dialog->ok = ok;
    click_entry("Clear All");
    EXPECT_EQ(dialog->asked.back(),
              "Clear the stash?\r\n\r\nFiles that were moved into the stash are deleted with it.");
    EXPECT_EQ(manager.snapshot()->size(), ok ? 0u : 3u);
    EXPECT_EQ(emitted_names(), ok ? std::vector<std::string>{"stash-changed"} : std::vector<std::string>{});
  }
}

TEST_F(DockClicks, MenuButtonOpensTheDockMenuAndOverflowAsksForSearch) {
  three();
  frame_hovering(std::nullopt);
  const Rect b = s.menu_button_rect;
  handle_dock_click(dock, b.x + 1, b.y + 1);
  EXPECT_EQ(s.open_menu, OpenMenu::dock());
  // Closed by hand, since a click outside an open menu would only close it and never reach the
  // overflow tile.
  s.open_menu = OpenMenu::none();
  s.overflow_tile_rect = Rect{0, 0, 10, 10};
  handle_dock_click(dock, 5, 5);
  EXPECT_EQ(emitted, (std::vector<std::pair<std::string, std::string>>{{"dock-open-search", "null"}}));
  EXPECT_FALSE(s.open_menu.is_open());
}

TEST_F(DockClicks, RemoveBadgeReleasesTheDrawnItem) {
  three();
  frame_hovering(1);
  const Rect r = s.row_rects[1];
  manager.move_by(items[0].id, 1);  // the list moved after the frame: row 1 now holds a
  // 4 px right of the row and 4 px above it is the badge's outer corner, which lies outside the
  // row itself. The list is now b, a, c, yet b goes, because the badge belongs to the item drawn
  // there.
  handle_dock_click(dock, r.x + r.w + 4, r.y - 4);
  EXPECT_EQ(names_of_items(), (std::vector<std::string>{"a.txt", "c.txt"}));
  EXPECT_FALSE(s.hovered_row);
  EXPECT_EQ(emitted_names(), (std::vector<std::string>{"stash-changed"}));
  EXPECT_FALSE(s.press);
}

TEST_F(DockClicks, SelectionAndPresses) {
  three();
  struct Case {
    const char* what;
    std::vector<bool> selected_before;
    bool modifier;
    bool converting;
    std::vector<bool> selected_after;
    bool press;
    std::size_t events;
  } cases[] = {
      {"modifier toggles without a press", {false, false, false}, true, false, {false, true, false}, false, 1},
      {"modifier unselects", {false, true, false}, true, false, {false, false, false}, false, 1},
      {"plain click clears another selection", {true, false, true}, false, false, {false, false, false}, true, 1},
      {"plain click on a selected item keeps it", {true, true, false}, false, false, {true, true, false}, true, 0},
      {"plain click on an unselected item, none selected", {false, false, false}, false, false, {false, false, false},
       true, 0},
      {"a busy item gives no press", {false, false, false}, false, true, {false, false, false}, false, 0},
  };
  for (const auto& c : cases) {
    // Selection, held key, press and event list all carry over from the previous case, so each is
    // set afresh before the click.
    manager.set_all_selected(false);
    for (std::size_t i = 0; i < 3; ++i)
      if (c.selected_before[i]) manager.toggle_selected(items[i].id);
    (void)manager.set_converting(items[1].id, c.converting);
    win.port.hold(ModifierKey::shift, c.modifier);
    s.press.reset();
    // Cleared after the set-up, so only what the click emits is counted.
    emitted.clear();
    frame_hovering(1);
    click_row_middle(1);
    std::vector<bool> after;
    for (const auto& i : *manager.snapshot()) after.push_back(i.selected);
    EXPECT_EQ(after, c.selected_after) << c.what;
    EXPECT_EQ(s.press.has_value(), c.press) << c.what;
    if (s.press) {
      EXPECT_EQ(s.press->tile, 1u) << c.what;
    }
    EXPECT_EQ(emitted.size(), c.events) << c.what;
    (void)manager.set_converting(items[1].id, false);
  }
}

TEST_F(DockClicks, TheSelectionKeyFollowsThePreference) {
  three();
  using M = preferences::MultiSelectModifier;
  // The option and command settings map to the alt and super keys here.
  const std::pair<M, ModifierKey> cases[] = {
      {M::shift, ModifierKey::shift}, {M::control, ModifierKey::control},
      {M::option, ModifierKey::alt},  {M::command, ModifierKey::super}};
  for (const auto& [pref, key] : cases) {
    // Releases all four keys, so one left held cannot answer for the key under test.
    for (const auto other : {ModifierKey::shift, ModifierKey::control, ModifierKey::alt, ModifierKey::super})
      win.port.hold(other, false);
    win.port.hold(key);
    EXPECT_TRUE(selection_modifier_held(win, pref));
    win.port.hold(key, false);
    EXPECT_FALSE(selection_modifier_held(win, pref));
  }
}

TEST_F(DockClicks, EmptyDockHintOnlyWithoutJobs) {
  frame_hovering(std::nullopt);
  const Rect b = s.body_rect;
  // Were no body drawn, the click would miss it and the silence expected next would prove nothing.
  ASSERT_GT(b.w, 0);
  s.pending_ingest_jobs->store(1);
  // A running job means files are on their way, so the hint to drop some stays away until the
  // count is back at zero.
  handle_dock_click(dock, b.x + 2, b.y + 2);
  EXPECT_TRUE(toasts().empty());
  s.pending_ingest_jobs->store(0);
  handle_dock_click(dock, b.x + 2, b.y + 2);
  EXPECT_EQ(toasts(), (std::vector<std::string>{
                          "info|Drag files onto the pill|Quorvantel doesn't have a file picker -- drop files here (or "
                          "use your file manager's share sheet) to add them."}));
}

TEST_F(DockClicks, DoubleClickOpensStagedThenSourceAndLeavesTextAlone) {
  auto staged = stage("a.txt");
  // This item has no staged file, so the double click falls back to its source path. Text has
  // neither, which is why three double clicks give two shell calls.
  auto source_only = stash_item("src-only", "b.txt");
  source_only.path = platform::path_to_utf8(dir / "elsewhere" / "b.txt");
  auto text = stash_item("text", "snippet", state::StashItemKind::text);
  manager.load_items({staged, source_only, text}, false);
  frame_hovering(std::nullopt);
  ASSERT_EQ(s.row_rects.size(), 3u);
  for (std::size_t row = 0; row < 3; ++row) {
    const auto& r = s.row_rects[row];
    handle_dock_double_click(dock, r.x + 2, r.y + 2);
  }
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"open_path " + *staged.stagedPath, "open_path " + *source_only.path}));
}

}  // namespace
}  // namespace quorvantel::modules::native_dock
