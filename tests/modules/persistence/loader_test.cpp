/*
 * Checks what a load returns for the state files on disk: a value, nothing, or nothing plus a copy
 * of the unusable file set aside. Most tests write raw JSON text into a temporary folder and load
 * it, which pins the file format itself; two save through a persister first, so writer and reader
 * must agree. Warnings are captured around the load and compared as text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "log/log.hpp"
#include "modules/persistence/loader.hpp"
#include "modules/persistence/persister.hpp"
#include "preferences/preferences.hpp"
#include "state/notification_entry.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::persistence {
namespace {

using state::NotificationEntry;
using state::StashItem;

// The stored text and the expected value are both built from this item, so they cannot drift
// apart.
StashItem item() {
  StashItem i;
  i.id = "5f0c3a1e-0000-4000-8000-000000000001";
  i.name = "a.txt";
  i.sizeBytes = 3;
  i.stagedPath = "/s/a.txt";
  return i;
}

// Spliced into the raw strings of the table, so the loading rows differ only in what wraps the
// list.
std::string items_json() { return json::dump(json::to_json_value(std::vector<StashItem>{item()})); }

// `loads` and `unusable` are separate because a missing file is neither: it gives no value, but
// there is nothing to copy aside.
struct Row {
  const char* name;
  std::optional<std::string> file;  // the whole file text; none: no file
  bool loads;
  std::optional<std::string> warning;  // the start of the warn record expected, if any
  bool unusable = false;               // the file exists but gives nothing: copied aside
};

// The names of the copies kept of unusable files in `dir`.
std::vector<std::string> kept_copies(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  // Directory order is unspecified, so a caller expecting more than one copy has to sort before
  // comparing.
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().starts_with("stash.json.unreadable-")) names.push_back(e.path().filename().string());
  return names;
}

TEST(Loader, StashFileTable) {
  const std::string items = items_json();
  // A payload that is no envelope is read as the record itself. That is why the bare list loads,
  // while {"schemaVersion":1} alone is tried as a list and fails. The -1 row carries an empty list
  // on purpose: taken as an envelope, it would load as an empty value instead of failing.
  const std::vector<Row> rows = {
      {"no file", std::nullopt, false, std::nullopt},
      {"current envelope", R"({"payload":{"schemaVersion":1,"data":)" + items + "}}", true, std::nullopt},
      {"envelope with an extra key", R"({"payload":{"x":0,"data":)" + items + R"(,"schemaVersion":1}})", true,
       std::nullopt},
      {"envelope as an array", R"({"payload":[1,)" + items + "]}", true, std::nullopt},
      {"bare list from before the envelope", R"({"payload":)" + items + "}", true, std::nullopt},
      {"repeated key keeps the last", R"({"payload":{"schemaVersion":2,"schemaVersion":1,"data":)" + items + "}}",
       true, std::nullopt},
      {"version 2", R"({"payload":{"schemaVersion":2,"data":)" + items + "}}", false,
       "persistence: stash.json schemaVersion=2 (current=1); using defaults", true},
      {"envelope without data is read as the record", R"({"payload":{"schemaVersion":1}})", false, std::nullopt,
       true},
      {"version that is not a u32 is no envelope", R"({"payload":{"schemaVersion":-1,"data":[]}})", false,
       std::nullopt, true},
      {"current envelope, record breaks its rules", R"({"payload":{"schemaVersion":1,"data":[{"id":1}]}})", false,
       std::nullopt, true},
      {"no payload", R"({"other":1})", false, "persistence: stash.json holds no payload", true},
      {"not JSON", R"({"payload":)", false, "persistence: failed to read stash.json: not JSON: ", true},
      {"not an object", "[1]", false, "persistence: failed to read stash.json: not a JSON object", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh folder for each row; a copy left by an earlier row would upset the count below.
    testing::TempDir dir;
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before the load reads it.
    if (row.file) std::ofstream(dir.path() / "stash.json") << *row.file;
    log::Capture capture;
    const auto checked = load_checked<std::vector<StashItem>>(dir.str(), kStashFile);
    const auto& loaded = checked.value;
    EXPECT_EQ(loaded.has_value(), row.loads);
    if (loaded && row.loads) {
      EXPECT_EQ(*loaded, std::vector<StashItem>{item()});
    }
    EXPECT_EQ(checked.unusable, row.unusable);
    const auto copies = kept_copies(dir.path());
    // Stops the test on a wrong count, since copies[0] is used next.
    ASSERT_EQ(copies.size(), row.unusable ? 1u : 0u);
    if (row.unusable) {
      std::ifstream copy(dir.path() / copies[0]);
      // The copy must hold the original text unchanged. Each unusable row has a file, so the
      // dereference is valid.
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), *row.file);
    }
    std::vector<std::string> warnings;
    // The notice about a kept copy is left out, so a row can be unusable and still expect no
    // warning.
    for (const auto& r : capture.records())
      if (r.level == log::Level::warn && r.target == kLogTarget && !r.message.contains("kept a copy"))
        warnings.push_back(r.message);
    if (row.warning) {
      ASSERT_EQ(warnings.size(), 1u);
      // Only the start is compared, which leaves the parser's own wording after "not JSON: " free
      // to change.
      EXPECT_TRUE(warnings[0].starts_with(*row.warning)) << warnings[0];
    } else {
      EXPECT_TRUE(warnings.empty());
    }
  }
}

// One bad entry rejects the whole list. The first entry has its time, so a loader that skipped bad
// entries would return a list of one here.
TEST(Loader, NotificationListWithOneEntryLackingItsTimeLoadsNothing) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "notifications.json")
      << R"({"payload":{"schemaVersion":1,"data":[{"id":"a","kind":"info","title":"t","message":null,"at":1},)"
         R"({"id":"b","kind":"info","title":"t"}]}})";
  EXPECT_FALSE(load<std::vector<NotificationEntry>>(dir.str(), kNotificationsFile));
}

TEST(Loader, ReadsBackWhatThePersisterWrote) {
  testing::TempDir dir;
  Persister::Options o;
  o.folder = dir.str();
  auto p = Persister::create_without_writer(o);
  ASSERT_TRUE(p->queue_save(kStashFile, std::vector<StashItem>{item()}));
  // No writer thread exists, so the queued value reaches the disk only through this call; it must
  // come before the load.
  p->drain_on_exit();
  EXPECT_EQ(load<std::vector<StashItem>>(dir.str(), kStashFile), std::vector<StashItem>{item()});
}

TEST(Loader, PreferencesRoundTripAndOtherVersionsFallBack) {
  using preferences::Preferences;
  testing::TempDir dir;
  Persister::Options o;
  o.folder = dir.str();
  auto p = Persister::create_without_writer(o);
  Preferences prefs = Preferences::defaults();
  // Moves the value away from the defaults, so a load that returned defaults instead of the file's
  // content would fail the comparison.
  prefs.general.launchOnStartup = !prefs.general.launchOnStartup;
  ASSERT_TRUE(p->queue_save(kPreferencesFile, prefs));
  p->drain_on_exit();
  EXPECT_EQ(load<Preferences>(dir.str(), kPreferencesFile), prefs);

  // The same preferences that just loaded, now under version 3, so the number alone makes the load
  // fail.
  std::ofstream(dir.path() / "preferences.json", std::ios::trunc)
      << R"({"payload":{"schemaVersion":3,"data":)" << json::dump(prefs.to_json_value()) << "}}";
  log::Capture capture;
  EXPECT_FALSE(load<Preferences>(dir.str(), kPreferencesFile));
  EXPECT_TRUE(capture.contains(log::Level::warn, kLogTarget,
                               "persistence: preferences.json schemaVersion=3 (current=1); using defaults"));
}

}  // namespace
}  // namespace quorvantel::modules::persistence

namespace quorvantel::modules::persistence {
namespace {

// Binary mode keeps line ends as stored, so the comparison is on the exact bytes.
std::string text_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts that meet the same unusable file keep one copy of it; each new content gets its own,
// and no earlier copy is replaced.
TEST(Loader, OneCopyPerDistinctContentNeverReplacingAnEarlierOne) {
  testing::TempDir dir;
  // "not json" comes back after "[2]", so comparing with the latest copy alone would keep it
  // twice. Six starts with three distinct contents must leave three copies.
  const std::vector<std::string> starts = {"not json", "not json", "[2]", "not json", "[2]", "[3"};
  for (const auto& text : starts) {
    std::ofstream(dir.path() / "stash.json", std::ios::trunc) << text;
    EXPECT_TRUE(load_checked<std::vector<StashItem>>(dir.str(), kStashFile).unusable);
  }
  std::vector<std::string> kept;
  for (const auto& name : kept_copies(dir.path())) kept.push_back(text_of(dir.path() / name));
  std::ranges::sort(kept);
  EXPECT_EQ(kept, (std::vector<std::string>{"[2]", "[3", "not json"}));
  // Single digits are padded to two, so names sort in time order.
  EXPECT_EQ(unusable_copy_name("stash.json", {2026, 1, 2, 3, 4, 5, 0}), "stash.json.unreadable-2026-01-02_03-04-05");
}

}  // namespace
}  // namespace quorvantel::modules::persistence
