// The item menu's entries on a real stash: every row with its events and toasts, the item
// jobs, Delete File with its question and its recycle rules, and quick presets.

#include <gtest/gtest.h>

#include "modules/native_dock/item_actions.hpp"
#include "state/conversion.hpp"
#include "support/dock_click_fixture.hpp"
#include "support/png_writer.hpp"

namespace quorvantel::modules::native_dock {
namespace {

using testing::eventually;
using testing::stash_item;

MenuEntry action(ContextMenuActionId id) { return {"", {MenuChoice::Action{id}}}; }

// Hands an entry straight to run_item_menu_entry, so a test picks the item and the choice itself
// instead of clicking in a menu. ConvertAsRunsTheDrawnEntrysOwnPreset goes through the open menu,
// because there the entry as drawn is the point.
class DockItemActions : public testing::DockClickFixture {
 protected:
  void run(const state::StashItem& item, const MenuEntry& entry) { run_item_menu_entry(dock, item, entry); }
  // Reads the current snapshot on each call and returns a copy: the index follows moves and
  // removals, while a copy taken earlier keeps its id and paths. The item has to be in the stash
  // already.
  state::StashItem item(std::size_t i) const { return (*manager.snapshot())[i]; }
};

// The wording of the questions is spelled out here alone: the deletion tests further down build
// their expected text with the same functions, so a changed word fails here and not there.
TEST(DockItemNotices, Texts) {
  EXPECT_EQ(path_copied_notice("/a/b"), (state::DockNotification{state::DockNotificationKind::info, "Path copied", "/a/b"}));
  EXPECT_EQ(nothing_to_copy_notice(),
            (state::DockNotification{state::DockNotificationKind::warn, "Nothing to copy", "This item has no file path."}));
  EXPECT_EQ(action_failed_notice("Share failed", "no"),
            (state::DockNotification{state::DockNotificationKind::warn, "Share failed", "no"}));
  EXPECT_EQ(delete_file_question("a.txt", "/home/u/a.txt"),
            "Move \"a.txt\" to the Recycle Bin?\r\n\r\nThe original at /home/u/a.txt goes to the Recycle Bin and the "
            "item leaves the stash.");
  EXPECT_EQ(delete_item_question("hello"),
            "Remove \"hello\" from the stash?\r\n\r\nIt came from no file, so nothing goes to the Recycle Bin.");
}

// Runs one table over one stash, which works because none of these rows adds or removes an item;
// the size check at the end holds them to that.
TEST_F(DockItemActions, QuickRows) {
  using A = ContextMenuActionId;
  struct Case {
    const char* what;
    MenuEntry entry;
    std::string fail;  // a shell verb that fails with "nope"
    std::vector<std::string> calls;
    std::vector<std::string> events;
    std::vector<std::string> toasts;
  };
  stage("a.txt");
  // A second item that no case clicks: an event that listed the whole stash would carry two ids
  // and miss the expected payload.
  stage("b.txt");
  const auto a = item(0);
  const std::string staged = *a.stagedPath;
  // Left without its closing brace so that a case can end it at once or add a field first, as
  // resize does with its intent.
  const std::string id_json = "{\"itemIds\":[\"" + a.id + "\"]";
  // A failed verb is still recorded as a call. Share has the reveal verb fail and gets its own
  // title, "Share failed", while a failed open raises no toast at all.
  const Case cases[] = {
      {"open", action(A::open), "", {"open_path " + staged}, {}, {}},
      {"open failing shows nothing", action(A::open), "open_path", {"open_path " + staged}, {}, {}},
      {"convert dialog", {"Convert...", {MenuChoice::ConvertDialog{}}}, "", {}, {"dock-open-convert " + id_json + "}"}, {}},
      {"resize", action(A::resize), "", {}, {"dock-open-convert " + id_json + ",\"intent\":\"resize\"}"}, {}},
      {"reveal", action(A::revealInFolder), "", {"reveal " + staged}, {}, {}},
      {"reveal failing", action(A::revealInFolder), "reveal", {"reveal " + staged}, {}, {"warn|Reveal failed|nope"}},
      {"copy path", action(A::copyPath), "", {"clipboard " + staged}, {}, {"info|Path copied|" + staged}},
      {"copy failing", action(A::copyPath), "clipboard", {"clipboard " + staged}, {}, {"warn|Couldn't copy path|nope"}},
      {"share failing", action(A::share), "reveal", {"reveal " + staged}, {}, {"warn|Share failed|nope"}},
      {"email failing", action(A::email), "open_url", {}, {}, {"warn|Email failed|open mail draft failed: nope"}},
      {"more does nothing here", {"More…", {MenuChoice::More{}}}, "", {}, {}, {}},
      {"a dock entry does nothing here", {"Hide", {MenuChoice::DockCommand::hide}}, "", {}, {}, {}},
  };
  for (const auto& c : cases) {
    // Built anew in each round, so a verb set to fail for one row works again in the next and
    // calls do not pile up.
    fakes::RecordingShellActions shell;  // this case's own
    if (!c.fail.empty()) shell.fail(c.fail, "nope");
    emitted.clear();
    clear_log();
    run(a, c.entry);
    auto calls = shell.calls();
    if (std::string(c.what) == "email failing") calls.clear();  // the mailto address is the commands' own
    EXPECT_EQ(calls, c.calls) << c.what;
    std::vector<std::string> events;
    for (const auto& [name, payload] : emitted) events.push_back(name + " " + payload);
    EXPECT_EQ(events, c.events) << c.what;
    EXPECT_EQ(toasts(), c.toasts) << c.what;
  }
  EXPECT_EQ(manager.snapshot()->size(), 2u);
}

TEST_F(DockItemActions, NoUsablePath) {
  using A = ContextMenuActionId;
  // The item has text and no file behind it, so there is nothing to open, reveal, share or mail:
  // those four stay silent, and only copy path says why it did nothing.
  const auto text = stash_item("t", "snippet", state::StashItemKind::text);
  manager.load_items({text}, false);
  for (const auto id : {A::open, A::revealInFolder, A::share, A::email}) run(text, action(id));
  EXPECT_TRUE(shell.calls().empty());
  EXPECT_TRUE(toasts().empty());
  run(text, action(A::copyPath));
  EXPECT_EQ(toasts(), (std::vector<std::string>{"warn|Nothing to copy|This item has no file path."}));
}

TEST_F(DockItemActions, ReleaseAndMoves) {
  using A = ContextMenuActionId;
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) stage(n);
  // The order goes from a, b, c to b, a, c. The same item is then at index 1, and moving it left
  // restores the first order.
  run(item(0), action(A::moveRight));
  EXPECT_EQ(names_of_items(), (std::vector<std::string>{"b.txt", "a.txt", "c.txt"}));
  run(item(1), action(A::moveLeft));
  EXPECT_EQ(names_of_items(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  const auto c = item(2);
  std::filesystem::remove(platform::path_from_utf8(*c.path));  // moved in: the release puts it back
  run(c, action(A::release));
  EXPECT_EQ(names_of_items(), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(testing::read_text(platform::path_from_utf8(*c.path)), "data");
  EXPECT_EQ(emitted_names(), (std::vector<std::string>{"stash-changed", "stash-changed", "stash-changed"}));
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_TRUE(toasts()[0].starts_with("info|Released c.txt|")) << toasts()[0];
}

// Each round stages a.txt afresh, may change what lies at its original path, answers the question
// and compares the question, shell calls, stash, events and toasts. The original goes to the
// Recycle Bin only if it is still the stashed file; the item leaves the stash either way, unless
// the answer was no or the recycling failed.
TEST_F(DockItemActions, DeleteFileAsksAndRecyclesOnlyTheStashedOriginal) {
  using A = ContextMenuActionId;
  struct Case {
    const char* what;
    bool ok;
    std::function<void(const state::StashItem&)> change_source;
    std::string recycle_failure;
    // Whether the recycle verb was called, not whether it worked: the failing case has true here
    // and keeps its item.
    bool recycled;
    bool stays;
    std::vector<std::string> toasts;
  } cases[] = {
      {"cancel", false, {}, "", false, true, {}},
      {"the original", true, {}, "", true, false, {}},
      {"moved in: nothing there", true,
       [](const state::StashItem& i) { std::filesystem::remove(platform::path_from_utf8(*i.path)); }, "", false, false,
       {}},
      {"a new file at the place", true,
       [](const state::StashItem& i) { testing::write(platform::path_from_utf8(*i.path), "the user's new file"); }, "",
       false, false, {"info|Kept \"a.txt\"|The file at its original place changed after it was stashed."}},
      {"a folder at the place", true,
       [](const state::StashItem& i) {
         std::filesystem::remove(platform::path_from_utf8(*i.path));
         std::filesystem::create_directory(platform::path_from_utf8(*i.path));
       },
       "", false, false, {"info|Kept \"a.txt\"|The file at its original place changed after it was stashed."}},
      {"the recycle fails", true, {}, "no trash on this volume", true, true,
       {"warn|Couldn't delete file|no trash on this volume"}},
  };
  for (const auto& c : cases) {
    // The case before may have left a folder or a foreign file at the original path, which would
    // get in the way of staging a.txt again.
    std::filesystem::remove_all(dir / "src");
    manager.load_items({}, false);
    const auto a = stage("a.txt");
    if (c.change_source) c.change_source(a);
    fakes::RecordingShellActions shell;  // this case's own
    if (!c.recycle_failure.empty()) shell.fail("recycle", c.recycle_failure);
    // Cleared after staging, whose own events would otherwise be counted with those of the
    // deletion.
    clear_log();
    emitted.clear();
    dialog->ok = c.ok;
    run(a, action(A::deleteFile));
    EXPECT_EQ(dialog->asked.back(), delete_file_question("a.txt", *a.path)) << c.what;
    EXPECT_EQ(shell.calls(), c.recycled ? std::vector<std::string>{"recycle " + *a.path} : std::vector<std::string>{})
        << c.what;
    EXPECT_EQ(manager.snapshot()->size(), c.stays ? 1u : 0u) << c.what;
    EXPECT_EQ(emitted_names(), c.stays ? std::vector<std::string>{} : std::vector<std::string>{"stash-changed"}) << c.what;
    EXPECT_EQ(toasts(), c.toasts) << c.what;
    if (!c.stays) {
      EXPECT_TRUE(manager.undo()) << c.what;  // the item can come back
      // Undo is of use only with the staged copy still on disk, so a deletion must leave that file
      // in place.
      EXPECT_TRUE(std::filesystem::exists(platform::path_from_utf8(*a.stagedPath))) << c.what;
    }
  }
}

TEST_F(DockItemActions, DeleteFileOnASnippetAsksThenOnlyRemovesIt) {
  for (const bool ok : {false, true}) {
    manager.load_items({}, false);
    auto text = manager.add_text("hello");
    ASSERT_TRUE(text);
    // The list grows over both rounds; emptied here, a size of 1 means this click asked exactly
    // once.
    dialog->asked.clear();
    dialog->ok = ok;
    run(*text, action(ContextMenuActionId::deleteFile));
    ASSERT_EQ(dialog->asked.size(), 1u) << ok;
    EXPECT_EQ(dialog->asked.back(), delete_item_question(text->name));
    EXPECT_TRUE(shell.calls().empty()) << ok;
    EXPECT_EQ(manager.snapshot()->size(), ok ? 0u : 1u) << ok;
    if (ok) {
      EXPECT_TRUE(manager.undo());
    }
  }
}

TEST_F(DockItemActions, DuplicateWithoutAStagedCopyLeavesTheCounterAlone) {
  // The item names a source path but has no stagedPath, so no job may start for it.
  const auto source_only = [&] {
    auto i = stash_item("s", "b.txt");
    i.path = platform::path_to_utf8(dir / "b.txt");
    return i;
  }();
  manager.load_items({source_only}, false);
  run(source_only, action(ContextMenuActionId::duplicate));
  // Read right after the run, without waiting: a count raised for a job that never starts would
  // stay up, and DuplicateStagesAnotherCopy shows that a finished job brings it back to 0.
  EXPECT_EQ(s.pending_ingest_jobs->load(), 0u);
  EXPECT_EQ(manager.snapshot()->size(), 1u);
}

TEST_F(DockItemActions, DuplicateStagesAnotherCopy) {
  stage("a.txt");
  run(item(0), action(ContextMenuActionId::duplicate));
  // The copy is finished some time after the click, so both signs are awaited: the counter back at
  // 0 and the second item in the stash.
  ASSERT_TRUE(eventually([&] { return s.pending_ingest_jobs->load() == 0 && manager.snapshot()->size() == 2; }));
  EXPECT_NE(item(0).stagedPath, item(1).stagedPath);
}

TEST_F(DockItemActions, CompressAnnouncesTwice) {
  std::filesystem::create_directories(dir / "src" / "folder");
  testing::write(dir / "src" / "folder" / "x.txt", "x");
  auto added = manager.add_path(platform::path_to_utf8(dir / "src" / "folder"));
  ASSERT_TRUE(added);
  clear_log();
  run(added->item, action(ContextMenuActionId::compress));
  // The toast's history entry is the job's last word.
  ASSERT_TRUE(eventually([&] {
    loop->sync();
    return !payloads("notification-added").empty();
  }));
  // The order is checked too: both stash changes come before the toast, and the toast before its
  // history entry.
  EXPECT_EQ(names(), (std::vector<std::string>{"stash-changed", "stash-changed", "dock-notify", "notification-added"}));
  EXPECT_EQ(toasts(), (std::vector<std::string>{"info|Zipped \"folder\"|Saved as folder.zip."}));
}

TEST_F(DockItemActions, ConvertAsRunsTheDrawnEntrysOwnPreset) {
  test::PngSpec spec;
  spec.width = 2;
  spec.height = 2;
  spec.samples = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  const auto png = test::write_png(spec);
  std::filesystem::create_directories(dir / "src");
  testing::write(dir / "src" / "pic.png", std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  ASSERT_TRUE(manager.add_path(platform::path_to_utf8(dir / "src" / "pic.png")));
  // Two formats, so the name of the result tells which preset ran: pic.gif can only come from the
  // second.
  const auto jpeg = state::ConversionKind::image(state::ImageFormat::jpeg, 80, std::nullopt);
  const auto gif = state::ConversionKind::image(state::ImageFormat::gif, 80, std::nullopt);
  // Labels that agree once trimmed; the settings change before the click.
  set_prefs([&](preferences::Preferences& p) {
    p.conversion.quickPresets = {{"p1", " Web", jpeg, {}}, {"p2", "Web", gif, {}}};
  });
  open_item_menu(0);
  // The first label keeps its leading space and so shows two spaces after "as"; the click below
  // has to tell the entries apart by that alone.
  ASSERT_EQ(entry_labels()[1], "Convert as  Web");
  ASSERT_EQ(entry_labels()[2], "Convert as Web");
  // With the presets gone from the settings, the conversion can work only if the entry of the open
  // menu carries its preset with it.
  set_prefs([&](preferences::Preferences& p) { p.conversion.quickPresets.clear(); });
  click_entry("Convert as Web");
  ASSERT_TRUE(eventually([&] {
    loop->sync();
    return !payloads("dock-notify").empty();
  }));
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_TRUE(toasts()[0].starts_with("info|Converted to " + state::conversion_label(gif) + "|pic.gif")) << toasts()[0];
  // The job runs on a thread of its own: it ends before the fixture it works on goes.
  EXPECT_TRUE(eventually([&] {
    loop->sync();
    return manager.converting_count() == 0;
  }));
}

}  // namespace
}  // namespace quorvantel::modules::native_dock
