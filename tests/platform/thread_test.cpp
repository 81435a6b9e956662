#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "log/log.hpp"
#include "platform/thread.hpp"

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

TEST(SpawnNamed, ScopedThreadJoinsAtTheEndOfItsScope) {
  int ran = 0;
  { const ScopedThread t(spawn_named("quorvantel-test", [&] { ran = 1; })); }
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace quorvantel::platform
