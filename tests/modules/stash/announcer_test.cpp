// A burst of stash changes is told with the newest list, never more than once per gap, and the
// last change always reaches the windows, with the dock's refresh when any change of the burst
// asked for one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "fakes/fake_clock.hpp"
#include "modules/stash/announcer.hpp"
#include "support/eventually.hpp"

namespace quorvantel::modules::stash {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

struct Told {
  int list = 0;
  bool refresh = false;
  bool on_caller = false;
  bool operator==(const Told&) const = default;
};

// The list is a number the test changes (its length, too); each telling records the number it saw.
struct Harness {
  explicit Harness(std::size_t long_list = 0) : long_list(long_list) {}
  std::size_t long_list;
  std::shared_ptr<fakes::FakeClock> clock = std::make_shared<fakes::FakeClock>();
  std::mutex mutex;
  std::condition_variable changed;
  int list = 0;
  std::vector<Told> told;
  std::thread::id caller = std::this_thread::get_id();
  std::size_t reads_in_telling = 0;
  std::optional<ChangeAnnouncer> announcer{std::in_place,
                                           [this](bool refresh) {
                                             std::lock_guard lock(mutex);
                                             told.push_back({list, refresh, std::this_thread::get_id() == caller});
                                             reads_in_telling = clock->reads();
                                             changed.notify_all();
                                             return static_cast<std::size_t>(list);
                                           },
                                           ChangeAnnouncer::Options{clock, 100ms, long_list}};

  void change(int value, bool refresh) {
    {
      std::lock_guard lock(mutex);
      list = value;
    }
    announcer->changed(refresh);
  }
  std::vector<Told> wait_for(std::size_t n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return told.size() >= n; });
    return told;
  }
  // A telling ends by reading the clock for its time, after the list went out: once that read
  // is made, a change on the caller's thread finds nobody telling.
  void wait_for_the_telling_to_end() {
    ASSERT_TRUE(quorvantel::testing::eventually([&] {
      std::lock_guard lock(mutex);
      return clock->reads() > reads_in_telling;
    }));
  }
  std::vector<Told> now() {
    std::lock_guard lock(mutex);
    return told;
  }
};

TEST(ChangeAnnouncer, ABurstIsToldOnceAGapWithTheNewestListAndEveryRefreshAskedFor) {
  Harness h;
  h.change(1, false);
  // After a quiet spell: at once, on the caller's thread.
  EXPECT_THAT(h.now(), ElementsAre(Told{1, false, true}));

  h.change(2, true);
  h.change(3, false);
  h.clock->wait_for_sleeps(1);  // the announcer's thread waits out the gap
  EXPECT_EQ(h.now().size(), 1u);
  h.clock->advance(100ms);
  EXPECT_THAT(h.wait_for(2), ElementsAre(Told{1, false, true}, Told{3, true, false}));

  // The gap runs from that telling: a change within it waits again, one after it goes at once.
  h.change(4, false);
  h.clock->wait_for_sleeps(2);
  h.clock->advance(100ms);
  EXPECT_THAT(h.wait_for(3).back(), (Told{4, false, false}));
  h.wait_for_the_telling_to_end();
  h.clock->advance(100ms);
  h.change(5, true);
  EXPECT_THAT(h.now().back(), (Told{5, true, true}));
  EXPECT_EQ(h.now().size(), 4u);
}

// Telling a short list costs little: it goes at every change, with no gap after it.
TEST(ChangeAnnouncer, ShortListsAreToldAtEveryChange) {
  Harness h(3);
  h.change(1, false);
  h.change(2, true);
  h.change(3, false);  // the list told before was short
  h.change(4, false);  // this one waits: the list told before was long
  EXPECT_THAT(h.now(), ElementsAre(Told{1, false, true}, Told{2, true, true}, Told{3, false, true}));
  h.clock->wait_for_sleeps(1);
  h.change(2, false);
  h.clock->advance(100ms);
  EXPECT_THAT(h.wait_for(4).back(), (Told{2, false, false}));
  // (A change right after a telling by the announcer's thread may meet its end and wait a gap: the
  // told-at-once case is the third change above.)
}

// A change that comes while another thread is telling is told after it: the final list arrives.
TEST(ChangeAnnouncer, AChangeDuringATellingIsToldAfterIt) {
  auto clock = std::make_shared<fakes::FakeClock>();
  std::mutex mutex;
  std::condition_variable cv;
  bool inside = false, release = false;
  int list = 1;
  std::vector<int> told;
  ChangeAnnouncer announcer(
      [&](bool) {
        std::unique_lock lock(mutex);
        told.push_back(list);
        inside = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release || told.size() > 1; });
        return std::size_t{1};
      },
      {clock, 100ms, 0});
  std::thread first([&] { announcer.changed(false); });
  {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return inside; });
    list = 2;
  }
  announcer.changed(false);  // the first telling is still going on
  {
    std::lock_guard lock(mutex);
    release = true;
    cv.notify_all();
  }
  first.join();
  clock->wait_for_sleeps(1);
  clock->advance(100ms);
  std::unique_lock lock(mutex);
  cv.wait(lock, [&] { return told.size() == 2; });
  EXPECT_THAT(told, ElementsAre(1, 2));
}

TEST(ChangeAnnouncer, NothingIsToldOnceItHasEnded) {
  auto clock = std::make_shared<fakes::FakeClock>();
  auto token = std::make_shared<int>(0);
  const std::weak_ptr<int> alive = token;
  std::atomic<int> told{0};
  {
    ChangeAnnouncer announcer(
        [token = std::move(token), &told](bool) {
          ++told;
          return std::size_t{1};
        },
        {clock, 100ms, 0});
    announcer.changed(false);
    announcer.changed(false);  // owed to the thread, which sleeps out the gap
    clock->wait_for_sleeps(1);
  }
  clock->advance(100ms);
  // The thread wakes, finds the announcer gone and ends, dropping the telling untold.
  ASSERT_TRUE(quorvantel::testing::eventually([&] { return alive.expired(); }));
  EXPECT_EQ(told.load(), 1);
}

}  // namespace
}  // namespace quorvantel::modules::stash
