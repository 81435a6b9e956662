/*
 * Drives the stash, dock, notification and release commands by name through call() and compares
 * the JSON reply with its side effects: events delivered to windows, messages posted to the dock,
 * and state changed. Tests fill state->stash directly, run clear_records() where earlier events
 * would blur the result, then issue the command. Dock posts survive clear_records(), so tests
 * count them as a running total or a difference. The last tests leave out the dock, or the whole
 * application state, and check that the calls still succeed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "commands/command_fixture.hpp"
#include "commands/notify.hpp"
#include "modules/augment/staging/staging.hpp"
#include "platform/names.hpp"
#include "util/uuid.hpp"

namespace quorvantel::commands {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace dock = modules::native_dock;

// Setup goes straight to state->stash and not through call(), so the command being tested is the
// one request whose reply is checked.
class StashCommands : public testing::Commands {
 protected:
  // value() throws when the add fails, so a broken setup ends the test here and doesn't pass on an
  // empty id.
  std::string add(std::string_view text) { return state->stash->add_text(text).value().id; }
  // Joins name and preview as "name:preview", so a substring match can find the text of an item
  // whose name was generated. A missing preview becomes an empty string.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& item : *state->stash->snapshot()) out.push_back(item.name + ":" + item.preview.value_or(""));
    return out;
  }
  // Keeps the list order, which the reorder cases compare exactly.
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const auto& item : *state->stash->snapshot()) out.push_back(item.id);
    return out;
  }
  // The names of the events delivered since the last clear.
  std::vector<std::string> event_names() {
    // An event line is the name, a space and the payload. Without a space, find() gives npos and
    // substr() keeps the whole line.
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e.substr(0, e.find(' ')));
    return out;
  }
};

// The cases share one stash and run in sequence, so each expected order starts from the one
// before. Moves are clamped to the list: with {a, b, c}, a delta of 2147483647 puts a last, and
// -2147483648 then brings it back to the front without overflowing. An unknown id still succeeds
// and still announces the list. Inserting or moving a case changes what the later ones must
// expect.
TEST_F(StashCommands, EachChangeAnnouncesTheListAndMostTellTheDock) {
  const auto a = add("a"), b = add("b"), c = add("c");
  struct Case {
    std::string name;
    std::string args;
    bool refresh;
    std::vector<std::string> order;  // the ids afterwards
  };
  const std::vector<Case> cases = {
      {"reorder_stash_item", R"({"id":")" + a + R"(","delta":0})", true, {a, b, c}},
      {"reorder_stash_item", R"({"id":")" + a + R"(","delta":2147483647})", true, {b, c, a}},
      {"reorder_stash_item", R"({"id":")" + a + R"(","delta":-2147483648})", true, {a, b, c}},
      {"reorder_stash_item", R"({"id":"nobody","delta":1})", true, {a, b, c}},
      {"remove_stash_item", R"({"id":"nobody"})", true, {a, b, c}},
      {"toggle_stash_selection", R"({"id":"nobody"})", false, {a, b, c}},
      {"toggle_stash_selection", R"({"id":")" + b + R"("})", false, {a, b, c}},
      {"select_all_stash", R"({"selected":false})", false, {a, b, c}},
      {"remove_stash_item", R"({"id":")" + b + R"("})", true, {a, c}},
  };
  // This c hides the id c from above, which is fine because the ids were already copied into the
  // cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args);
    clear_records();
    // clear_records() does not empty the dock's posts, so the check below uses the growth since
    // this point.
    const auto posts_before = dock->posts().size();
    EXPECT_EQ(call(c.name, c.args), "ok null");
    const auto evs = events();
    // Must be fatal, because evs[0] is read next.
    ASSERT_EQ(evs.size(), 1u);
    EXPECT_THAT(evs[0], StartsWith("stash-changed ["));
    EXPECT_EQ(dock->posts().size() - posts_before, c.refresh ? 1u : 0u);
    // Selection changes don't refresh the dock. The refresh message carries no data of its own, so
    // both parameters are zero.
    if (c.refresh) {
      const auto last = dock->posts().back();
      EXPECT_EQ(last.message, dock::WM_DOCK_REFRESH);
      EXPECT_EQ(last.wparam, 0u);
      EXPECT_EQ(last.lparam, 0);
    }
    EXPECT_EQ(ids(), c.order);
  }
  // The last case removed b, which left it in the undo slot.
  EXPECT_EQ(call("can_undo"), "ok true");
}

// The undo slot holds a single item. Clearing three items leaves just the last one there, and one
// undo uses it up.
TEST_F(StashCommands, UndoAfterClearBringsBackOnlyTheLastItem) {
  add("first");
  add("second");
  add("last");
  EXPECT_EQ(call("clear_stash"), "ok null");
  EXPECT_TRUE(ids().empty());
  clear_records();
  EXPECT_EQ(call("undo_remove"), "ok true");
  EXPECT_THAT(names(), ElementsAre(HasSubstr("last")));
  EXPECT_THAT(event_names(), ElementsAre("stash-changed"));
  clear_records();
  const auto posts = dock->posts().size();
  // With the slot empty, undo answers false and stays silent: no event and no dock post, unlike a
  // removal of an unknown id.
  EXPECT_EQ(call("undo_remove"), "ok false");
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(dock->posts().size(), posts);
}

// Clearing replaces the undo slot even when there is nothing to remove, so an item removed earlier
// can't be brought back afterwards.
TEST_F(StashCommands, ClearOnAnEmptyListEmptiesTheUndoSlot) {
  EXPECT_EQ(call("remove_stash_item", R"({"id":")" + add("gone") + R"("})"), "ok null");
  EXPECT_EQ(call("can_undo"), "ok true");
  EXPECT_EQ(call("clear_stash"), "ok null");
  EXPECT_EQ(call("can_undo"), "ok false");
}

// A job holding its new output folder mid-write keeps it; a folder nobody refers to goes.
TEST_F(StashCommands, ClearSweepsOrphansButSparesWorkInFlight) {
  // The orphan sits directly under the staging root and no stash item or reservation refers to it,
  // which makes it fair game for the sweep.
  const auto root = modules::augment::staging::staging_root();
  const auto orphan = root / util::new_uuid_v4();
  std::filesystem::create_directories(orphan);
  // The returned object is the reservation. It has to stay alive past clear_stash, or the folder
  // would count as an orphan too.
  auto held = state->stash->new_staging_folder();
  ASSERT_TRUE(held.has_value());
  std::ofstream(held->path() / "half-written.zip") << "PK";
  // Gives the clear an item to put in the undo slot, so the last check shows that the sweep leaves
  // undo usable.
  add("kept in undo");
  EXPECT_EQ(call("clear_stash"), "ok null");
  EXPECT_FALSE(std::filesystem::exists(orphan));
  EXPECT_TRUE(std::filesystem::exists(held->path() / "half-written.zip"));
  EXPECT_EQ(call("can_undo"), "ok true");
}

// Called without coordinates, show_drop_zone stores -1.0 for both x and y. The position travels in
// the request, while wparam and lparam stay zero. Neither command touches the list, so no event
// goes out.
TEST_F(StashCommands, ShowAndHideTellTheDockWithTheRequestSetFirst) {
  EXPECT_EQ(call("show_drop_zone"), "ok null");
  EXPECT_EQ(call("hide_drop_zone"), "ok null");
  const auto posts = dock->posts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].message, dock::WM_DOCK_SHOW);
  EXPECT_EQ(posts[0].wparam, 0u);
  EXPECT_EQ(posts[0].lparam, 0);
  ASSERT_TRUE(posts[0].request.has_value());
  EXPECT_EQ(posts[0].request->x, -1.0);
  EXPECT_EQ(posts[0].request->y, -1.0);
  EXPECT_EQ(posts[1].message, dock::WM_DOCK_HIDE);
  EXPECT_TRUE(events().empty());
}

// The byte total is the sum of the text lengths: 5 for "12345" plus 3 for "678" gives 8.
TEST_F(StashCommands, StatsAndHistory) {
  const auto root = platform::path_to_display(modules::augment::staging::staging_root());
  std::string root_json;
  // The path is escaped as a JSON string, since a Windows path has backslashes that would not
  // match the reply if pasted in raw.
  json::append_string(root_json, root);
  EXPECT_EQ(call("get_stash_stats"), "ok {\"count\":0,\"totalBytes\":0,\"stagingRoot\":" + root_json + "}");
  add("12345");
  add("678");
  EXPECT_EQ(call("get_stash_stats"), "ok {\"count\":2,\"totalBytes\":8,\"stagingRoot\":" + root_json + "}");
  EXPECT_EQ(call("get_notification_history"), "ok []");
  // Two identical notifications must not be merged: both stay in the history under different ids.
  // A missing message stays missing and does not turn into an empty string.
  notify(*app, state::DockNotificationKind::warn, "Same", std::nullopt);
  notify(*app, state::DockNotificationKind::warn, "Same", std::nullopt);
  const auto history = state->notifications.list();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_NE(history[0].id, history[1].id);
  EXPECT_FALSE(history[0].message.has_value());
  EXPECT_EQ(call("get_notification_history"), "ok " + json::to_json(history));
  EXPECT_EQ(call("clear_notification_history"), "ok null");
  EXPECT_EQ(call("get_notification_history"), "ok []");
}

// A successful release sends the toast first, then the history entry, then the new list. It also
// posts one dock message.
TEST_F(StashCommands, ReleasePutsTheFileBackAndToasts) {
  const auto downloads = dir.path() / "Downloads";
  std::filesystem::create_directories(downloads);
  const auto origin = downloads / "report.pdf";
  std::ofstream(origin) << "%PDF";
  const auto added = state->stash->add_path(origin.string());
  ASSERT_TRUE(added.has_value());
  // With the original gone, finding the file at that path later proves that the release put it
  // there.
  std::filesystem::remove(origin);
  clear_records();
  EXPECT_EQ(call("release_stash_item", R"({"id":")" + added->item.id + R"("})"),
            "ok {\"kind\":\"released\",\"name\":\"report.pdf\",\"path\":" + [&] {
              std::string s;
              json::append_string(s, origin.string());
              return s;
            }() + "}");
  EXPECT_TRUE(std::filesystem::exists(origin));
  const auto evs = events();
  ASSERT_EQ(evs.size(), 3u);
  EXPECT_EQ(evs[0], R"(dock-notify {"kind":"info","title":"Released report.pdf","message":"Put back into Downloads."})");
  EXPECT_THAT(evs[1], StartsWith("notification-added {"));
  EXPECT_THAT(evs[2], StartsWith("stash-changed []"));
  EXPECT_EQ(dock->posts().size(), 1u);

  // An unknown id answers notFound but still announces the list and posts to the dock, taking the
  // running total from 1 to 2. It adds no notification, so the history stays at one.
  clear_records();
  EXPECT_EQ(call("release_stash_item", R"({"id":"nobody"})"), R"(ok {"kind":"notFound"})");
  EXPECT_THAT(event_names(), ElementsAre("stash-changed"));
  EXPECT_EQ(dock->posts().size(), 2u);
  EXPECT_EQ(state->notifications.list().size(), 1u);
}

// "/report.pdf" has the root as its parent, which has no name to show, and "report.pdf" has no
// parent at all. Both use the fallback wording.
TEST(ReleaseFolderText, NamesTheParentFolderOrFallsBack) {
  EXPECT_EQ(release_folder_text("/home/someone/Downloads/report.pdf"), "Downloads");
  EXPECT_EQ(release_folder_text("/report.pdf"), "its original folder");
  EXPECT_EQ(release_folder_text("report.pdf"), "its original folder");
}

class NoDock : public testing::Commands {
 protected:
  // With false passed to the base fixture, the same commands that post in the tests above must
  // post nothing and still answer ok.
  NoDock() : Commands(false) {}
};

TEST_F(NoDock, DockCommandsDoNothingAndSucceed) {
  EXPECT_EQ(call("show_drop_zone"), "ok null");
  EXPECT_EQ(call("hide_drop_zone"), "ok null");
  EXPECT_EQ(call("clear_stash"), "ok null");
  EXPECT_TRUE(dock->posts().empty());
}

// The app here is built without the stash and notification state. notify() still delivers its
// toast to the main window, while the history part of it, and record_notification() as a whole,
// must do nothing.
TEST(Notify, BeforeTheStateExistsOnlyTheToastGoesOut) {
  auto rec = fakes::make_recording();
  // The recording is shared with the backend that moves into the app, so its calls can be read
  // after the run. exit_when_idle lets run() return once the queued work is done.
  rec->exit_when_idle = true;
  shell::WindowSpec main;
  main.label = "main";
  auto app = shell::AppBuilder().folders({}).build({"t", {main}}, std::make_unique<fakes::RecordingBackend>(rec));
  ASSERT_TRUE(app.has_value());
  notify(*app, state::DockNotificationKind::info, "Early", "no history yet");
  record_notification(*app, state::NotificationKind::conversion, "Also early", std::nullopt);
  ASSERT_TRUE(app->run().has_value());
  EXPECT_THAT(rec->calls(), ::testing::Contains(R"(deliver main dock-notify {"kind":"info","title":"Early","message":"no history yet"})"));
  EXPECT_THAT(rec->calls(), ::testing::Not(::testing::Contains(HasSubstr("notification-added"))));
}

}  // namespace
}  // namespace quorvantel::commands
