#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "log/log.hpp"
#include "platform/thread.hpp"
#include "support/eventually.hpp"

namespace quorvantel::platform {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::platform::thread";

// Whatever a body throws is logged and ends only its own thread.
TEST(SpawnNamed, ThrowingBodyIsLoggedAndTheProcessGoesOn) {
  struct Case {
    std::function<void()> body;
    std::string logged;
  };
  const Case cases[] = {
      {[] { throw std::runtime_error("boom"); }, "thread quorvantel-test: ended by an error: boom"},
      {[] { throw 42; }, "thread quorvantel-test: ended by an unknown error"},
  };
  for (const auto& c : cases) {
    log::Capture capture;
    spawn_named("quorvantel-test", c.body).join();
    EXPECT_TRUE(capture.contains(log::Level::error, kTarget, c.logged)) << c.logged;

    log::Capture big_stack;
    EXPECT_TRUE(run_with_stack("quorvantel-test", 8u << 20, c.body));
    EXPECT_TRUE(big_stack.contains(log::Level::error, kTarget, c.logged)) << c.logged;
  }
}

// Short jobs one after another, each started as the one before has just ended (its thread still
// exiting): every body runs, and once. The Windows thread library lost about one in fifteen
// of these on two loaded cores when they were detached std::threads.
TEST(SpawnDetached, EveryBodyRunsOnceWhenEachStartsAsTheLastEnds) {
  constexpr int kJobs = 300;
  std::vector<std::atomic<int>> ran(kJobs);
  std::atomic<int> ended{0};
  for (int i = 0; i < kJobs; ++i) {
    ASSERT_TRUE(try_spawn_detached("quorvantel-test", [&ran, &ended, i] {
      ran[i].fetch_add(1);
      ended.fetch_add(1);
    }));
    ASSERT_TRUE(testing::eventually([&] { return ended.load() > i; })) << "job " << i << " never ran";
  }
  for (int i = 0; i < kJobs; ++i) EXPECT_EQ(ran[i].load(), 1) << "job " << i;

  log::Capture capture;
  std::atomic<bool> done{false};
  spawn_detached("quorvantel-test", [&] {
    done = true;
    throw std::runtime_error("boom");
  });
  EXPECT_TRUE(testing::eventually([&] {
    return done.load() && capture.contains(log::Level::error, kTarget, "thread quorvantel-test: ended by an error: boom");
  }));
}

TEST(SpawnNamed, ScopedThreadJoinsAtTheEndOfItsScope) {
  int ran = 0;
  { const ScopedThread t(spawn_named("quorvantel-test", [&] { ran = 1; })); }
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace quorvantel::platform
