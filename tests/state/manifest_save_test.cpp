// The stash's saves as start-up wires them: a burst of changes is written once, with the
// list as it is at the write.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "fakes/fake_clock.hpp"
#include "modules/augment/staging/testing.hpp"
#include "modules/persistence/loader.hpp"
#include "platform/atomic_file.hpp"
#include "platform/names.hpp"
#include "state/app_state.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel::state {
namespace {

using namespace std::chrono_literals;
namespace persistence = modules::persistence;

TEST(ManifestSave, ThousandsOfAdditionsWithinOneDebounceGiveOneWriteOfTheNewestList) {
  testing::TempDir dir;
  modules::augment::staging::testing::override_staging_root(dir / "root");
  auto clock = std::make_shared<fakes::FakeClock>();
  std::mutex mutex;
  int writes = 0;
  auto persister = persistence::Persister::create_without_writer(
      {.folder = dir.file("data"),
       .clock = clock,
       .write = [&](const std::string& path, std::string_view bytes,
                  std::optional<std::int64_t> modified) -> std::expected<void, std::string> {
         std::lock_guard lock(mutex);
         ++writes;
         return platform::write_file_atomically(path, bytes, modified);
       }});
  auto stash = std::make_shared<modules::stash::StashManager>();
  connect_stash_to_persister(stash, persister);

#ifdef _WIN32
  // Each addition stages a real file, and wine creates files far slower than Linux does:
  // the full count runs in the Linux build.
  constexpr int kAdditions = 1000;
#else
  constexpr int kAdditions = 5000;
#endif
  const auto built_before = persister->envelopes_built();
  for (int i = 0; i < kAdditions; ++i) ASSERT_TRUE(stash->add_text("note " + std::to_string(i)));
  EXPECT_EQ(persister->envelopes_built(), built_before);  // nothing built on the callers' thread
  EXPECT_EQ(persister->writer_step(), persistence::Persister::kBusyPoll);  // not due yet
  clock->advance(250ms);
  persister->writer_step();

  EXPECT_GE(writes, 1);
  EXPECT_LE(writes, 2);
  EXPECT_EQ(persister->envelopes_built() - built_before, static_cast<std::uint64_t>(writes));
  EXPECT_EQ(persister->pending_count(), 0u);
  const auto on_disk = persistence::load<std::vector<StashItem>>(dir.file("data"), persistence::kStashFile);
  ASSERT_TRUE(on_disk);
  ASSERT_EQ(on_disk->size(), static_cast<std::size_t>(kAdditions));
  EXPECT_EQ(*on_disk, *stash->snapshot());
}

// A conversion's output takes an item's place: the old folder may go only once the saved
// manifest names the new one, or a crash in between leaves the manifest naming a deleted
// folder while the output passes for an orphan.
TEST(ManifestSave, AReplacedItemsFolderGoesOnlyOnceTheManifestNamesItsReplacement) {
  testing::TempDir dir;
  modules::augment::staging::testing::override_staging_root(dir / "root");
  auto persister = persistence::Persister::create_without_writer({.folder = dir.file("data")});
  auto stash = std::make_shared<modules::stash::StashManager>();
  connect_stash_to_persister(stash, persister);
  const auto staged_folder = [](const StashItem& item) {
    return platform::path_from_utf8(*item.stagedPath).parent_path();
  };
  struct Row {
    const char* name;
    bool many;  // replace_many (an archive of the items) rather than replace
  };
  for (const Row row : {Row{"replace", false}, Row{"replace_many", true}}) {
    SCOPED_TRACE(row.name);
    const auto old = stash->add_text("before");
    ASSERT_TRUE(old);
    persister->drain();
    auto output = stash->add_text("after");  // stands in for a job's output folder
    ASSERT_TRUE(output);
    ASSERT_TRUE(stash->remove(output->id));  // now only the undo slot holds it
    if (row.many) {
      stash->replace_many(std::vector<std::string>{old->id}, *output);
    } else {
      ASSERT_TRUE(stash->replace(old->id, *output));
    }
    EXPECT_TRUE(std::filesystem::exists(staged_folder(*old)));
    persister->drain();
    const auto on_disk = persistence::load<std::vector<StashItem>>(dir.file("data"), persistence::kStashFile);
    ASSERT_TRUE(on_disk);
    EXPECT_EQ(*on_disk, *stash->snapshot());
    EXPECT_FALSE(std::filesystem::exists(staged_folder(*old)));
    EXPECT_TRUE(std::filesystem::exists(staged_folder(*output)));
    stash->clear();
    persister->drain();
  }
}

}  // namespace
}  // namespace quorvantel::state
