/*
 * Checks that a snapshot keeps its value after a replacement, and that four reader threads see
 * whole values that never go backwards while the test thread swaps in 2000 new ones.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "state/shared_preferences.hpp"

namespace quorvantel::state {
namespace {

using preferences::Preferences;

Preferences with_limit(std::uint32_t n) {
  auto p = Preferences::defaults();
  p.general.stashSlotLimit = n;
  p.general.stashTtlHours = n;  // readers check the two agree: a torn value would not
  return p;
}

TEST(SharedPreferences, SnapshotOutlivesReplacement) {
  SharedPreferences shared;
  auto before = shared.get();
  EXPECT_EQ(*before, Preferences::defaults());
  shared.replace(with_limit(7));
  EXPECT_EQ(before->general.stashSlotLimit, 20u);
  EXPECT_EQ(shared.get()->general.stashSlotLimit, 7u);
}

TEST(SharedPreferences, ReadersSeeWholeValuesWhileAWriterSwaps) {
  SharedPreferences shared(with_limit(0));
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      std::uint32_t last = 0;
      while (!done.load()) {
        const auto p = shared.get();
        // The writer only counts up from the initial 0, so a number below this thread's previous
        // one is counted as a failure too. `last` is local to each reader because the threads may
        // be at different points of the count.
        if (p->general.stashSlotLimit != p->general.stashTtlHours || p->general.stashSlotLimit < last) ++torn;
        last = p->general.stashSlotLimit;
      }
    });
  }
  for (std::uint32_t n = 1; n <= 2000; ++n) shared.replace(with_limit(n));
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(shared.get()->general.stashSlotLimit, 2000u);
}

}  // namespace
}  // namespace quorvantel::state
