// Many threads changing the stash and the history while the writer thread and a drain
// write: after the last drain the files hold the newest state.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"
#include "modules/persistence/loader.hpp"
#include "modules/persistence/persister.hpp"
#include "state/notification_history.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::persistence {
namespace {

using state::NotificationEntry;
using state::NotificationHistory;
using state::StashItem;

// Stands in for the stash manager: the change and its generation under one lock, the save after.
struct Stash {
  std::mutex lock;
  std::vector<StashItem> items;

  void add(Persister& persister, std::string id) {
    std::vector<StashItem> copy;
    Generation generation = 0;
    {
      std::lock_guard guard(lock);
      StashItem item;
      item.id = std::move(id);
      items.push_back(std::move(item));
      if (items.size() > 50) items.erase(items.begin());
      copy = items;
      generation = persister.next_generation();
    }
    // Widen the gap in which another thread's newer copy can overtake this one.
    std::this_thread::sleep_for(std::chrono::microseconds(generation % 7 * 30));
    ASSERT_TRUE(persister.queue_save(kStashFile, copy, generation));
  }
};

TEST(PersistenceStress, NewestStateIsOnDiskAfterTheDrain) {
  testing::TempDir dir;
  auto persister = Persister::create({.folder = dir.str(), .debounce = std::chrono::milliseconds(0)});
  NotificationHistory history;
  Stash stash;
  constexpr int kRounds = 25, kThreads = 4, kChanges = 8;

  // Drains racing the writer thread all along.
  std::atomic<bool> done{false};
  std::thread drainer([&] {
    while (!done.load()) {
      persister->drain();
      std::this_thread::yield();
    }
  });
  struct Stop {
    std::atomic<bool>& done;
    std::thread& drainer;
    ~Stop() {
      done = true;
      drainer.join();
    }
  } stop{done, drainer};
  // Each round ends with every thread changing state at once, where a late stale copy
  // would be the last one queued.
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kChanges; ++i) {
          const std::string id = std::to_string(round) + "-" + std::to_string(t) + "-" + std::to_string(i);
          history.push(*persister, {id, state::NotificationKind::info, "t", std::nullopt, 0});
          stash.add(*persister, id);
        }
      });
    }
    for (auto& t : threads) t.join();
    persister->drain_on_exit();
    ASSERT_EQ(load<std::vector<NotificationEntry>>(dir.str(), kNotificationsFile), history.list()) << round;
    std::lock_guard guard(stash.lock);
    ASSERT_EQ(load<std::vector<StashItem>>(dir.str(), kStashFile), stash.items) << round;
  }
}

}  // namespace
}  // namespace quorvantel::modules::persistence
