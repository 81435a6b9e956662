// A writer killed at any moment leaves a state file that loads and holds a whole value.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"
#include "modules/persistence/loader.hpp"
#include "modules/persistence/persister.hpp"
#include "modules/persistence/store.hpp"
#include "modules/persistence/versioned_payload.hpp"
#include "platform/atomic_file.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::persistence {
namespace {

using state::StashItem;

// Value number `n`: a list whose length and text vary with n, so a torn file cannot pass
// for another value.
std::vector<StashItem> value(long n) {
  std::vector<StashItem> items(static_cast<std::size_t>(n % 5 + 1));
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].id = std::to_string(n) + "-" + std::to_string(i);
    items[i].name = "v" + std::to_string(n);
    items[i].preview = std::string(static_cast<std::size_t>(2000 + (n * 37) % 3000), static_cast<char>('a' + n % 26));
  }
  return items;
}

bool save(const std::string& folder, long n) {
  auto store = Store::open_for_write(folder, kStashFile);
  if (!store) return false;
  store->set(kPayloadKey, *VersionedPayload::to_json_value(kSchemaVersion, value(n)));
  return store->save(platform::write_file_atomically).has_value();
}

std::size_t others_than_the_state_file(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.path().filename().string() != "stash.json";
  return n;
}

TEST(PersistenceCrash, KilledWriterAlwaysLeavesALoadableWholeValue) {
  testing::TempDir dir;
  const std::string folder = dir.str();
  ASSERT_TRUE(save(folder, 0));
  std::mt19937 rng(12345);
  // A save takes a few milliseconds (two fsyncs); the kill falls anywhere in the next few. On a
  // loaded machine the writer may get no time at all in those: the span then follows how long
  // its first save of the round took, so the kill still falls in its work, not in its wait.
  std::uniform_real_distribution<double> share(0.0, 1.0);
  int later_saves = 0;  // rounds in which more than the first save landed
  std::size_t leftovers = 0;
  constexpr int kRounds = 200;
  for (int round = 1; round <= kRounds; ++round) {
    const long base = round * 1'000'000L;
    int saved[2];
    ASSERT_EQ(pipe(saved), 0);
    const auto forked = std::chrono::steady_clock::now();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(saved[0]);
      for (long n = base;; ++n) {
        if (!save(folder, n)) _exit(3);
        if (n == base && write(saved[1], "s", 1) != 1) _exit(4);
      }
    }
    close(saved[1]);
    char byte = 0;
    const bool first_saved = read(saved[0], &byte, 1) == 1;  // the child is in its loop now
    close(saved[0]);
    const auto span = std::max<std::chrono::steady_clock::duration>(std::chrono::milliseconds(12),
                                                                     3 * (std::chrono::steady_clock::now() - forked));
    std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(span * share(rng)));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(first_saved && WIFSIGNALED(status)) << "the writer stopped by itself in round " << round;

    const std::size_t left_now = others_than_the_state_file(dir.path());
    leftovers += left_now;
    const auto loaded = load<std::vector<StashItem>>(folder, kStashFile);
    ASSERT_TRUE(loaded) << "round " << round;
    ASSERT_EQ(others_than_the_state_file(dir.path()), 0u) << "loading removes what killed writes left";
    ASSERT_FALSE(loaded->empty());
    const long n = std::stol(loaded->front().name.substr(1));
    ASSERT_GE(n, base) << "round " << round << " found value " << n;
    ASSERT_EQ(*loaded, value(n)) << "round " << round;
    later_saves += n > base;
  }
  // The child always is inside some save, so many kills land between create and rename.
  EXPECT_GT(leftovers, 0u) << "no kill fell in the middle of a save";
  RecordProperty("rounds_with_later_saves", later_saves);
  RecordProperty("temporary_files_left_by_kills", static_cast<int>(leftovers));
}

}  // namespace
}  // namespace quorvantel::modules::persistence
