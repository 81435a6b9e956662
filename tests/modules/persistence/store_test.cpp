/*
 * Saves, damages and rereads a small JSON file to check which keys survive. A store opened for
 * writing takes in the keys already on disk, and a save writes them back with the changed ones.
 * Text that cannot be parsed is an error for a reader, but an empty start for a writer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.hpp"
#include "log/log.hpp"
#include "modules/persistence/store.hpp"
#include "platform/atomic_file.hpp"

namespace quorvantel::modules::persistence {
namespace {

const WriteFileFn kWrite = platform::write_file_atomically;

TEST(Store, SavedKeysReadBackAndOtherKeysAreKept) {
  testing::TempDir dir;
  // None of these three nested folders exists yet, so the store has to create them.
  const std::string folder = (dir.path() / "made" / "on" / "demand").string();
  {
    auto store = Store::open_for_write(folder, "a.json");
    ASSERT_TRUE(store) << store.error();
    store->set("other", "kept");
    store->set("payload", json::Value::parse(R"({"b":1,"a":[true,null]})"));
    ASSERT_TRUE(store->save(kWrite));
  }
  {
    // The first store is gone by now, so "other" can only come from the file.
    auto store = Store::open_for_write(folder, "a.json");
    ASSERT_TRUE(store);
    store->set("payload", 2);
    ASSERT_TRUE(store->save(kWrite));
  }
  auto store = Store::read(folder, "a.json");
  ASSERT_TRUE(store);
  EXPECT_EQ(*store->get("payload"), 2);
  EXPECT_EQ(*store->get("other"), "kept");
  // An absent key gives a null pointer, so callers must check before dereferencing.
  EXPECT_EQ(store->get("absent"), nullptr);
}

TEST(Store, DamagedFileIsWarnedAboutAndReplacedOnSave) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "a.json") << R"({"payload": [1, 2)";
  log::Capture capture;
  const auto read = Store::read(dir.str(), "a.json");
  ASSERT_FALSE(read);
  // Tells a damaged file from a missing one.
  EXPECT_FALSE(read.error().not_found);

  auto store = Store::open_for_write(dir.str(), "a.json");
  ASSERT_TRUE(store);
  // Opening succeeds where reading failed, with no keys.
  EXPECT_EQ(store->get("payload"), nullptr);
  bool warned = false;
  for (const auto& r : capture.records())
    warned |= r.level == log::Level::warn && r.target == kLogTarget &&
              r.message.starts_with("persistence: failed to read a.json: not JSON");
  EXPECT_TRUE(warned);
  store->set("payload", 3);
  ASSERT_TRUE(store->save(kWrite));
  EXPECT_EQ(*Store::read(dir.str(), "a.json")->get("payload"), 3);
}

TEST(Store, FileTextIsIndentedWithSortedKeysAndAFinalNewline) {
  // "data" comes out first though given second.
  EXPECT_EQ(store_text(json::Value::parse(R"({"payload":{"schemaVersion":1,"data":[]}})")),
            "{\n  \"payload\": {\n    \"data\": [],\n    \"schemaVersion\": 1\n  }\n}\n");
  EXPECT_EQ(join_path("a", "b.json"), "a/b.json");
  EXPECT_EQ(join_path("a/", "b.json"), "a/b.json");
  // A trailing backslash also counts as a separator, so no slash is added.
  EXPECT_EQ(join_path("C:\\x\\", "b.json"), "C:\\x\\b.json");
}

}  // namespace
}  // namespace quorvantel::modules::persistence
