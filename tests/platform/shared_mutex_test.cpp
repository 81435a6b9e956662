/*
 * Checks that SharedMutex keeps a writer apart from readers and other holders. The first test
 * makes threads record, in atomics they update while holding the lock, whether they met someone
 * who should have been shut out. The second holds the lock in one mode and tries the other from a
 * second thread.
 */
#include "platform/shared_mutex.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "platform/thread.hpp"

namespace quorvantel::platform {
namespace {

// A fresh lock met by a writer and several readers at once: mingw-w64's std::shared_mutex let a
// reader in beside the writer in about one round in ten here.
TEST(SharedMutex, AFreshLockMetByManyThreadsKeepsTheWriterAlone) {
  constexpr int kRounds = 300;
  constexpr int kReaders = 4;
  int overlaps = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto mutex = std::make_unique<SharedMutex>();
    std::atomic<int> readers{0};
    std::atomic<bool> writing{false};
    std::atomic<int> seen{0};
    std::vector<std::thread> threads;
    threads.push_back(spawn_named("quorvantel-test", [&] {
      for (int i = 0; i < 3; ++i) {
        std::unique_lock lock(*mutex);
        // With the exclusive lock held, a counted reader or a flag already set means someone else
        // is inside.
        if (readers.load() != 0 || writing.exchange(true)) ++seen;
        // Gives other threads a chance to run while the lock is held, so an overlap is likelier to
        // show.
        std::this_thread::yield();
        writing = false;
      }
    }));
    for (int r = 0; r < kReaders; ++r) {
      threads.push_back(spawn_named("quorvantel-test", [&] {
        for (int i = 0; i < 3; ++i) {
          std::shared_lock lock(*mutex);
          ++readers;
          if (writing.load()) ++seen;
          std::this_thread::yield();
          --readers;
        }
      }));
    }
    for (auto& t : threads) t.join();
    overlaps += seen.load();
  }
  EXPECT_EQ(overlaps, 0);
}

TEST(SharedMutex, TryLocksSeeWhatIsHeld) {
  SharedMutex mutex;
  {
    std::shared_lock reader(mutex);
    EXPECT_TRUE(mutex.try_lock_shared());
    mutex.unlock_shared();
    // Starts as the opposite of what is expected, so the false has to come from try_lock. The join
    // makes it readable here.
    bool exclusive = true;
    spawn_named("quorvantel-test", [&] { exclusive = mutex.try_lock(); }).join();
    EXPECT_FALSE(exclusive);
  }
  {
    std::unique_lock writer(mutex);
    bool shared = true;
    spawn_named("quorvantel-test", [&] { shared = mutex.try_lock_shared(); }).join();
    EXPECT_FALSE(shared);
  }
  // Both guards are gone, so an exclusive try must succeed; a leftover shared count from above
  // would make it fail.
  ASSERT_TRUE(mutex.try_lock());
  mutex.unlock();
}

}  // namespace
}  // namespace quorvantel::platform
