/*
 * Pushes to, clears and reloads the notification history over a temporary folder, and looks at the
 * JSON file that results. A change only queues a save on the persister, so a test calls
 * drain_on_exit() before it reads the file or loads a second history from it. Entries are built
 * from a running number, which lets a comparison show which ones were kept and in what order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "modules/persistence/persister.hpp"
#include "modules/persistence/store.hpp"
#include "state/notification_history.hpp"
#include "util/uuid.hpp"

namespace quorvantel::state {
namespace {

namespace persistence = modules::persistence;

NotificationEntry entry(int n) {
  return {"id-" + std::to_string(n), NotificationKind::info, "t" + std::to_string(n), std::nullopt,
          static_cast<std::uint64_t>(n)};
}

std::vector<NotificationEntry> entries(int count) {  // newest (highest) first
  std::vector<NotificationEntry> out;
  for (int n = count; n >= 1; --n) out.push_back(entry(n));
  return out;
}

// persister is built from dir, so dir has to stay the first member.
struct Fixture {
  testing::TempDir dir;
  std::shared_ptr<persistence::Persister> persister =
      persistence::Persister::create_without_writer({.folder = dir.str()});

  // Gives the envelope with data and schemaVersion. Both results are dereferenced unchecked, so
  // the file must already exist and hold a payload.
  json::Value stored() { return *persistence::Store::read(dir.str(), "notifications.json")->get("payload"); }
};

TEST(NotificationHistory, PushBeyondEightyDropsTheOldestAndSavesTheWholeList) {
  Fixture f;
  NotificationHistory history(entries(80));
  history.push(*f.persister, entry(81));
  auto list = history.list();
  ASSERT_EQ(list.size(), 80u);
  EXPECT_EQ(list.front(), entry(81));
  // The limit is 80: entry 81 goes to the front, entry 1 falls off the end, and entry 2 becomes
  // the last.
  EXPECT_EQ(list.back(), entry(2));
  f.persister->drain_on_exit();
  EXPECT_EQ(NotificationHistory::load(f.dir.str()).list(), list);
}

// Loading does not apply the limit, so 100 stored entries all stay. The next push makes 101 and
// cuts the list to 80 in one go, not by one entry per push.
TEST(NotificationHistory, LongerStoredListLoadsWholeAndTheNextPushTrimsIt) {
  Fixture f;
  ASSERT_TRUE(f.persister->queue_save(persistence::kNotificationsFile, entries(100)));
  f.persister->drain_on_exit();
  auto history = NotificationHistory::load(f.dir.str());
  EXPECT_EQ(history.list().size(), 100u);
  history.push(*f.persister, entry(101));
  EXPECT_EQ(history.list().size(), 80u);
}

TEST(NotificationHistory, AbsentOrNullMessageLoadsAsNoneAndIsWrittenBackAsNull) {
  Fixture f;
  std::ofstream(f.dir.path() / "notifications.json")
      << R"({"payload":{"schemaVersion":1,"data":[{"id":"a","kind":"warn","title":"t","at":2},)"
         R"(["b","error","u",null,1]]}})";
  auto history = NotificationHistory::load(f.dir.str());
  const auto loaded = history.list();
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].message, std::nullopt);
  EXPECT_EQ(loaded[1].message, std::nullopt);
  history.push(*f.persister, entry(3));
  f.persister->drain_on_exit();
  const auto data = f.stored()["data"];
  ASSERT_EQ(data.size(), 3u);
  for (const auto& e : data) {
    // The key has to be there with a null value; leaving it out would not do.
    ASSERT_TRUE(e.contains("message"));
    EXPECT_TRUE(e["message"].is_null());
  }
  // Index 1, because the entry pushed after loading sits at index 0.
  EXPECT_EQ(data[1], json::Value::parse(R"({"at":2,"id":"a","kind":"warn","message":null,"title":"t"})"));
}

// A single unreadable kind, "Info", costs the valid entry beside it as well: the list is read as a
// whole or not at all.
TEST(NotificationHistory, KindWithACapitalLetterMakesTheWholeFileUnusable) {
  Fixture f;
  std::ofstream(f.dir.path() / "notifications.json")
      << R"({"payload":{"schemaVersion":1,"data":[{"id":"a","kind":"info","title":"t","at":2},)"
         R"({"id":"b","kind":"Info","title":"t","at":1}]}})";
  EXPECT_TRUE(NotificationHistory::load(f.dir.str()).list().empty());
}

TEST(NotificationHistory, ClearingEvenAnEmptyHistorySavesAnEmptyList) {
  Fixture f;
  NotificationHistory history;
  clear_notification_history(history, *f.persister);
  f.persister->drain_on_exit();
  // Proves that a save was queued although nothing changed in the list; without one there would be
  // no file to read.
  EXPECT_EQ(f.stored(), json::Value::parse(R"({"data":[],"schemaVersion":1})"));

  history.push(*f.persister, entry(1));
  NotificationHistory same = history;  // a handle: both see the clear
  clear_notification_history(same, *f.persister);
  EXPECT_TRUE(history.list().empty());
  f.persister->drain_on_exit();
  EXPECT_EQ(f.stored()["data"], json::Value::array());
}

TEST(NotificationHistory, NewEntriesHaveRandomIdsAndTheCurrentTime) {
  const auto before = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::system_clock::now().time_since_epoch())
                                                     .count());
  const auto a = make_notification_entry(NotificationKind::conversion, "Done", std::nullopt);
  const auto b = make_notification_entry(NotificationKind::info, "x", "y");
  EXPECT_TRUE(util::is_uuid(a.id));
  // In the 8-4-4-4-12 layout the version digit follows two groups and two dashes: 8 + 1 + 4 + 1 =
  // 14, counted from zero.
  EXPECT_EQ(a.id[14], '4');
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.kind, NotificationKind::conversion);
  EXPECT_EQ(b.message, "y");
  EXPECT_GE(a.at, before);
  // Times are milliseconds since the epoch, so this allows one minute between the two clock
  // readings.
  EXPECT_LT(a.at, before + 60'000);
}

}  // namespace
}  // namespace quorvantel::state
