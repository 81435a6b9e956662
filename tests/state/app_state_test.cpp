/*
 * Starts the application state over a temporary data folder and checks what start-up makes of the
 * stash manifest, preferences and notification files it finds there. A test lays out files and
 * staged folders first and calls create() afterwards, because loading and the orphan sweep both
 * happen inside that call; it then looks at the state, the log and the disk. Modification times
 * are set by hand, since the sweep weighs a folder's date against the manifest's. The last test
 * needs no files and drives a stash manager alone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "fakes/recording_backend.hpp"
#include "log/log.hpp"
#include "modules/augment/staging/staging.hpp"
#include "modules/augment/staging/testing.hpp"
#include "platform/names.hpp"
#include "shell/builder.hpp"
#include "state/app_state.hpp"
#include "support/temp_dir.hpp"
#include "util/uuid.hpp"

namespace quorvantel::state {
namespace {

namespace persistence = modules::persistence;

struct AppStateNew : ::testing::Test {
  // dir, data and root are initialised in this order, each from the one before, so the
  // declarations must not be reordered.
  testing::TempDir dir;
  std::filesystem::path data = dir / "data";
  std::filesystem::path root = data / "quorvantel";

  // The staging root is set through a free function and not through the builder's folders, so it
  // has to be in place before create() runs.
  AppStateNew() { modules::augment::staging::testing::override_staging_root(root); }

  // One call is one start of the program. The folders belong to the fixture, so a second call in
  // the same test acts as a restart over whatever the first one left on disk.
  std::shared_ptr<AppState> create() {
    shell::AppBuilder builder;
    builder.folders({data, dir / "log", dir / "tmp", ""});
    auto app = builder.build({"com.quorvantel.test", {}}, std::make_unique<fakes::RecordingBackend>(fakes::make_recording()));
    EXPECT_TRUE(app);
    return AppState::create(*app);
  }

  // A per-item folder holding one staged file; its path as a manifest would name it.
  std::string staged_folder(const std::string& id) {
    testing::write(root / id / "f.txt", "x");
    return platform::path_to_utf8(root / id / "f.txt");
  }

  // Dates a folder an hour back: older than any manifest written since.
  void age(const std::string& id) {
    // File times count in nanoseconds: 3600 s times 1'000'000'000 is one hour. The int64 operand
    // keeps the product from being computed in int, where it would overflow.
    ASSERT_TRUE(platform::set_modified(root / id, platform::file_time_now() - std::int64_t{3600} * 1'000'000'000));
  }

  // Wraps the list in the envelope that loading expects; an empty list gives
  // {"payload":{"schemaVersion":1,"data":[]}}.
  static std::string manifest_of(const std::vector<StashItem>& list) {
    return R"({"payload":{"schemaVersion":1,"data":)" + json::dump(json::to_json_value(list)) + "}}";
  }

  void manifest(const std::string& text) { testing::write(data / "stash.json", text); }

  // Names of the files kept aside, told by the ".unreadable-" in them. The iterator throws if data
  // does not exist, so something must have been written below it first.
  std::vector<std::string> copies() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(data))
      if (e.path().filename().string().find(".unreadable-") != std::string::npos)
        out.push_back(e.path().filename().string());
    return out;
  }
};

TEST_F(AppStateNew, FirstStartGivesDefaultsAndEmptyStashAndHistory) {
  log::Capture capture;
  auto state = create();
  EXPECT_EQ(*state->preferences->get(), preferences::Preferences::defaults());
  EXPECT_TRUE(state->stash->snapshot()->empty());
  EXPECT_TRUE(state->notifications.list().empty());
  // Hydrating nothing is not worth a log line, so the message with a count of 0 must be absent.
  EXPECT_FALSE(capture.contains(log::Level::info, kStateLogTarget, "stash: hydrating 0 item(s) from manifest"));
  EXPECT_TRUE(capture.contains(log::Level::debug, kStateLogTarget, "preferences: no saved payload, using defaults"));
}

TEST_F(AppStateNew, ManifestHydratesKeepsReferencedSweepsOrphansAndQueuesNoSave) {
  const std::string kept = util::new_uuid_v4(), gone = util::new_uuid_v4(), orphan = util::new_uuid_v4();
  const std::string kept_path = staged_folder(kept);
  staged_folder(orphan);
  // Makes the orphan an hour older than the manifest written below; a younger folder would be
  // spared by its date.
  age(orphan);
  // This path is only named in the manifest and never created, so item b must load flagged as
  // missing and not be dropped.
  const std::string gone_path = platform::path_to_utf8(root / gone / "g.txt");
  auto item = [](std::string id, std::string path) {
    StashItem i;
    i.id = std::move(id);
    i.name = "f.txt";
    i.stagedPath = std::move(path);
    return i;
  };
  const auto list = std::vector<StashItem>{item("a", kept_path), item("b", gone_path)};
  manifest(manifest_of(list));
  log::Capture capture;
  auto state = create();
  EXPECT_TRUE(capture.contains(log::Level::info, kStateLogTarget, "stash: hydrating 2 item(s) from manifest"));
  EXPECT_TRUE(capture.contains(log::Level::info, kStateLogTarget, "staging: swept 1 orphan directory(ies)"));
  const auto items = *state->stash->snapshot();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[1].missing);
  EXPECT_TRUE(std::filesystem::exists(root / kept));
  EXPECT_FALSE(std::filesystem::exists(root / orphan));
  // Filling the stash from disk must not count as a change, or each start would queue a save of
  // what it had just read.
  EXPECT_EQ(state->persister->pending_count(), 0u);
  // A change after start-up is queued.
  ASSERT_TRUE(state->stash->add_text("new"));
  EXPECT_EQ(state->persister->pending_count(), 1u);
}

// A crash after an item was staged but before its save: the manifest on disk does not list it.
TEST_F(AppStateNew, NoFolderYoungerThanTheManifestIsSwept) {
  struct Row {
    const char* name;
    bool manifest;    // a manifest is on disk
    bool older;       // the folder was last changed before the manifest's write
    bool swept;
  };
  // Only the first row ends in a deletion: an unlisted folder goes when a usable manifest exists
  // and is newer than the folder.
  for (const Row row : {Row{"older than the manifest", true, true, true},
                        Row{"younger than the manifest", true, false, false},
                        Row{"no manifest was ever written", false, true, false}}) {
    SCOPED_TRACE(row.name);
    // The rows share one fixture, so both the staged folders and the manifest of the previous row
    // have to go; the third row depends on there being no manifest.
    std::filesystem::remove_all(root);
    std::filesystem::remove_all(data / "stash.json");
    const std::string id = util::new_uuid_v4();
    staged_folder(id);
    // Must follow the staging, because creating f.txt changes the folder's own modification time.
    if (row.older) age(id);
    if (row.manifest) {
      manifest(manifest_of({}));
      // Dates the manifest one minute back, between the two possible folder dates: a folder aged
      // by 3600 s is older than it, one staged just now is younger.
      const auto written = platform::file_time_now() - std::int64_t{60} * 1'000'000'000;
      ASSERT_TRUE(platform::set_modified(data / "stash.json", written));
    }
    create();
    EXPECT_EQ(std::filesystem::exists(root / id), !row.swept);
    if (row.swept) continue;
    // A later save makes the folder older than the manifest: it stays all the same.
    age(id);
    // The dates now match the first row, where the folder was swept. It survives only if the start
    // before has marked it as one to keep.
    manifest(manifest_of({}));
    create();
    EXPECT_TRUE(std::filesystem::exists(root / id));
  }
}

TEST_F(AppStateNew, UnusableFilesAreKeptAsideAndNoStagedFolderIsDeleted) {
  const std::string id = util::new_uuid_v4();
  staged_folder(id);
  for (const char* text : {"{ not json", R"({"payload":{"schemaVersion":9,"data":[]}})", R"({"other":[]})",
                           R"({"general":{"theme":"dark"}})"}) {
    SCOPED_TRACE(text);
    // Drops the copies made for the previous text, so that the count below starts from zero.
    // copies() returns a finished list, so removing files does not disturb a running directory
    // iteration.
    for (const auto& c : copies()) std::filesystem::remove(data / c);
    manifest(text);
    testing::write(data / "preferences.json", text);
    testing::write(data / "notifications.json", text);
    // A second start with the same files keeps no further copies.
    for (int start = 0; start < 2; ++start) {
      log::Capture capture;
      auto state = create();
      EXPECT_TRUE(state->stash->snapshot()->empty());
      EXPECT_EQ(*state->preferences->get(), preferences::Preferences::defaults());
      EXPECT_TRUE(std::filesystem::exists(root / id));
      EXPECT_TRUE(capture.contains(log::Level::warn, kStateLogTarget,
                                   "staging: orphan sweep skipped: the manifest could not be used"));
      // One copy for each of the three files, and still three after the second start.
      EXPECT_EQ(copies().size(), 3u);
    }
  }
}

// The first save after an unusable manifest writes a new one that does not list the folders
// staged before; the next start must still not take them, until the user clears the stash.
TEST_F(AppStateNew, FoldersFromBeforeAnUnusableManifestOutliveLaterSaves) {
  const std::string before = util::new_uuid_v4();
  staged_folder(before);
  // Older than the manifest, so its date alone would not protect it.
  age(before);
  manifest(R"({"payload":{"schemaVersion":9,"data":[]}})");
  {
    log::Capture capture;
    auto state = create();
    EXPECT_TRUE(capture.contains(log::Level::warn, kStateLogTarget,
                                 "staging: 1 folder(s) in " + platform::path_to_display(root) +
                                     " are kept until the stash is cleared: the manifest could not be used"));
    ASSERT_TRUE(state->stash->add_text("after"));
    // Writes the new manifest, which is readable and lists only the item "after".
    state->persister->drain();
  }
  ASSERT_EQ(copies().size(), 1u);
  // Puts the folder an hour behind the manifest just saved, so that by date and by listing it
  // would count as an orphan.
  age(before);
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    auto state = create();
    EXPECT_EQ(state->stash->snapshot()->size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(root / before));
  }
  ASSERT_EQ(copies().size(), 1u);  // the copy of the unusable file stays too
  // Clearing the stash lets the sweep take them.
  modules::augment::staging::forget_kept_item_folders();
  // With the kept mark gone the ordinary rule applies again: unlisted and older than the manifest,
  // so this start deletes it.
  create();
  EXPECT_FALSE(std::filesystem::exists(root / before));
}

// The number source is asked once per change and its number reaches the listener with the list of
// that change. It counts up from 40, so one item comes with 41 and two items with 42; an extra
// call in between would show as a gap.
TEST(StashGeneration, TakenFromTheSourceWithTheList) {
  modules::stash::StashManager manager;
  std::vector<std::pair<std::size_t, std::uint64_t>> seen;
  std::uint64_t next = 40;
  manager.set_change_listener(
      std::make_shared<const std::function<void(std::span<const StashItem>, std::uint64_t)>>(
          [&](std::span<const StashItem> items, std::uint64_t g) { seen.emplace_back(items.size(), g); }),
      [&] { return ++next; });
  ASSERT_TRUE(manager.add_text("one"));
  ASSERT_TRUE(manager.add_text("two"));
  EXPECT_THAT(seen, ::testing::ElementsAre(std::pair<std::size_t, std::uint64_t>{1, 41},
                                           std::pair<std::size_t, std::uint64_t>{2, 42}));
}

}  // namespace
}  // namespace quorvantel::state
