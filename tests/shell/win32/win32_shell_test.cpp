/*
 * Runs whole apps through AppBuilder and checks how loop, threads, windows and a second launch
 * work together. The Win32Backend tests build without naming a backend and act once the ready
 * event arrives, ending the loop with exit, whose code run returns. The single-instance test
 * passes recording backends instead and lets two apps in one process meet at a shared endpoint.
 */
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "fakes/recording_backend.hpp"
#include "shell/builder.hpp"
#include "shell/image.hpp"
#include "shell/native_window.hpp"
#include "shell/plugins/single_instance.hpp"

namespace quorvantel::shell {
namespace {

using ::testing::ElementsAre;

TEST(Win32Backend, TasksFromOtherThreadsRunOnTheLoopThenExit) {
  auto app = AppBuilder().folders({}).build({"t", {}});
  ASSERT_TRUE(app.has_value());
  std::vector<int> order;
  std::vector<int> kinds;
  auto code = app->run([&](App& a, const RunEvent& e) {
    kinds.push_back(static_cast<int>(e.kind));
    if (e.kind != RunEvent::Kind::ready) return;
    // The index is captured by value because the tasks run after this loop has moved on; order
    // outlives them in the test body.
    for (int i = 1; i <= 3; ++i) a.run_on_main([&order, i] { order.push_back(i); });
    // The thread takes its own copy of the app, since it is detached and may outlast this
    // callback. It starts after the three tasks are queued, so they are expected to run before the
    // exit.
    std::thread([a] { a.exit(4); }).detach();
  });
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 4);
  EXPECT_THAT(order, ElementsAre(1, 2, 3));
  EXPECT_THAT(kinds, ElementsAre(0, 1, 2));
}

// The loop may run on another thread than the one that built the app (the benches do so):
// its window, and with it the start and the tasks, must belong to the loop's thread.
TEST(Win32Backend, ALoopOnAnotherThreadThanTheBuildersStartsAndRunsTasks) {
  auto app = AppBuilder().folders({}).build({"t", {}});
  ASSERT_TRUE(app.has_value());
  std::promise<void> ready;
  std::promise<std::thread::id> ran_on;
  // Atomic because the loop thread writes it while this thread may read it in the failure branch.
  std::atomic<DWORD> loop_thread = 0;
  std::thread::id loop_id;
  Result<int> code = 0;
  std::thread loop([&] {
    loop_thread = GetCurrentThreadId();
    code = app->run([&](App&, const RunEvent& e) {
      if (e.kind == RunEvent::Kind::ready) ready.set_value();
    });
  });
  loop_id = loop.get_id();
  // The bounded wait turns a loop that never starts into a test failure instead of a hang.
  const bool started = ready.get_future().wait_for(std::chrono::minutes(1)) == std::future_status::ready;
  if (started) {
    app->run_on_main([&] { ran_on.set_value(std::this_thread::get_id()); });
    // Blocks until the task has run, so the exit below cannot overtake it.
    EXPECT_EQ(ran_on.get_future().get(), loop_id);
    app->exit(3);
  } else {
    ADD_FAILURE() << "the loop never started";
    PostThreadMessageW(loop_thread, WM_QUIT, 0, 0);  // lets the stuck loop end
  }
  // The result is written on the loop thread and may be read only after this join, which both
  // branches must reach.
  loop.join();
  if (started) {
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 3);
  }
}

// The tray's bring-forward and the theme icon reach the window itself, not only the record.
TEST(Win32Backend, AWebWindowHandsOutItsHandleAndTakesAnIcon) {
  auto app = AppBuilder().folders({}).build({"t", {}});
  ASSERT_TRUE(app.has_value());
  HWND handle = nullptr;
  HICON before = nullptr;
  HICON after = nullptr;
  auto code = app->run([&](App& a, const RunEvent& e) {
    if (e.kind != RunEvent::Kind::ready) return;
    WindowSpec spec;
    spec.label = "main";
    spec.url = "index.html";
    spec.visible = false;
    auto window = a.create_window(spec);
    if (window) {
      if (auto native = native_handle(*window)) handle = static_cast<HWND>(*native);
      if (handle != nullptr) before = reinterpret_cast<HICON>(SendMessageW(handle, WM_GETICON, ICON_BIG, 0));
      // Two by two pixels at four bytes each make the 16 bytes given.
      auto image = Image::from_rgba(2, 2, std::vector<std::uint8_t>(16, 200));
      if (image && set_window_icon(*window, *image) && handle != nullptr)
        after = reinterpret_cast<HICON>(SendMessageW(handle, WM_GETICON, ICON_BIG, 0));
    }
    // Called whether or not the steps above worked, so a failure ends the loop and shows up in the
    // assertions after it.
    a.exit(0);
  });
  ASSERT_TRUE(code.has_value());
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(after, nullptr);
  EXPECT_NE(after, before);
}

TEST(Win32SingleInstance, SecondLaunchHandsOverToTheRunningInstance) {
  // The process id keeps test processes running side by side from reaching each other, while both
  // apps below share the name.
  const std::string endpoint = "com.quorvantel.test-" + std::to_string(GetCurrentProcessId());
  std::vector<plugins::SecondLaunch> launches;
  auto rec = fakes::make_recording();
  AppBuilder first_builder;
  first_builder.folders({}).plugin(std::make_unique<plugins::SingleInstance>(
      [&](App&, const plugins::SecondLaunch& l) { launches.push_back(l); }, endpoint));
  auto first = first_builder.build({"t", {}}, std::make_unique<fakes::RecordingBackend>(rec));
  ASSERT_TRUE(first.has_value());

  // Same thread: the running instance's window gets the message while the second one sends it.
  AppBuilder second_builder;
  second_builder.folders({}).plugin(std::make_unique<plugins::SingleInstance>(
      [](App&, const plugins::SecondLaunch&) { FAIL(); }, endpoint));
  auto second = second_builder.build({"t", {}}, std::make_unique<fakes::RecordingBackend>(fakes::make_recording()));
  ASSERT_TRUE(second.has_value());
  // The second app must end by itself with 0; the fallback of -1 makes an error result fail too.
  EXPECT_EQ(second->run().value_or(-1), 0);

  // Set only after the handover, so that the first app's run can return once it has nothing left
  // to do.
  rec->exit_when_idle = true;
  ASSERT_TRUE(first->run().has_value());
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_FALSE(launches[0].args.empty());
}

}  // namespace
}  // namespace quorvantel::shell
