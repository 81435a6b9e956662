/*
 * Runs an App on its default backend's real loop and records each run event's kind as a number.
 * Since run blocks until an exit is asked for, both tests start their work from the ready callback
 * and check the records after run returns.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "shell/builder.hpp"

namespace quorvantel::shell {
namespace {

using ::testing::ElementsAre;

Result<App> build_glib(std::vector<WindowSpec> windows = {}) {
  return AppBuilder().folders({}).build({"t", std::move(windows)});
}

TEST(GlibBackend, TasksFromOtherThreadsRunInOrderOnTheLoopThenExit) {
  auto app = build_glib();
  ASSERT_TRUE(app.has_value());
  std::vector<int> order;
  std::vector<int> kinds;
  std::thread::id loop_thread;
  app->run_on_main([&] { order.push_back(0); });  // handed over before the loop runs
  auto code = app->run([&](App& a, const RunEvent& e) {
    kinds.push_back(static_cast<int>(e.kind));
    if (e.kind != RunEvent::Kind::ready) return;
    loop_thread = std::this_thread::get_id();
    for (int i = 1; i <= 3; ++i) a.run_on_main([&order, i] { order.push_back(i); });
    // The App is captured by value, so the detached thread has its own handle and does not depend
    // on the callback's reference. Its exit is asked for last, behind 50 posted tasks.
    std::thread([a] {
      for (int i = 1; i <= 50; ++i) a.run_on_main([] {});
      a.exit(5);
    }).detach();
  });
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 5);
  EXPECT_THAT(order, ElementsAre(0, 1, 2, 3));
  EXPECT_THAT(kinds, ElementsAre(0, 1, 2));
  EXPECT_EQ(loop_thread, std::this_thread::get_id());
}

TEST(GlibBackend, TerminationSignalTakesTheExitPath) {
  auto app = build_glib({[] {
    WindowSpec s;
    s.label = "main";
    return s;
  }()});
  ASSERT_TRUE(app.has_value());
  std::vector<int> kinds;
  auto code = app->run([&](App& a, const RunEvent& e) {
    kinds.push_back(static_cast<int>(e.kind));
    if (e.kind == RunEvent::Kind::ready) {
      EXPECT_TRUE(a.window("main").has_value());
      // By default SIGTERM would end the process, so getting code 0 and all three event kinds
      // shows it was turned into an ordinary exit.
      std::raise(SIGTERM);
    }
  });
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_THAT(kinds, ElementsAre(0, 1, 2));
}

}  // namespace
}  // namespace quorvantel::shell
