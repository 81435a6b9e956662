// The XInput2 listener on a private X server, fed XTEST input through xdotool.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "modules/activation/hooks/listener_probe.hpp"
#include "support/eventually.hpp"
#include "support/linux/x_session.hpp"

namespace quorvantel {
namespace {

TEST(Xi2Listener, XtestInputArrivesInOrderWithPositionsAndPhysicalKeysAndNothingAfterStop) {
  testing::Xvfb x;
  ASSERT_TRUE(x.ok());
  testing::DisplayScope scope(x.display());
  testing::ListenerProbe probe;
  ASSERT_TRUE(probe.wait_until_listening([&] { x.xdotool("mousemove_relative -- 1 0"); }));
  // A warp gives no raw event; the relative move after it is reported where the pointer is.
  ASSERT_TRUE(x.xdotool("mousemove 100 200"));
  probe.clear();
  ASSERT_TRUE(x.xdotool("mousemove_relative -- 10 5"));
  ASSERT_TRUE(probe.wait_for(1));
  // X keycodes are evdev codes plus 8: S, 0, right Control, right Alt, the up arrow.
  for (unsigned keycode : {39u, 19u, 105u, 108u, 111u}) x.tap(keycode);
  ASSERT_TRUE(x.xdotool("mousedown 1 mouseup 1 click 3 click 4"));
  std::vector<std::string> expected{"move 110,205"};
  for (auto& line : testing::tapped_key_lines()) expected.push_back(line);
  // Buttons 4 to 7 are the wheel: one event per notch, none for the release.
  for (const char* line : {"press left", "release left", "press right", "release right", "wheel"}) {
    expected.push_back(line);
  }
  ASSERT_TRUE(probe.wait_for(expected.size()));
  std::vector<std::string> got;
  for (const auto& e : probe.events()) got.push_back(testing::describe(e));
  EXPECT_EQ(got, expected);

  probe.stop();
  EXPECT_TRUE(probe.ended());
  EXPECT_FALSE(probe.failed());
  const auto before = probe.events().size();
  ASSERT_TRUE(x.xdotool("key s mousemove_relative -- 5 5"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(probe.events().size(), before);
}

// The engine's start makes the listener and only then starts the thread that runs it; a key
// pressed in between, once the start has returned, must not be lost.
TEST(Xi2Listener, InputSentAfterTheListenerIsMadeReachesItsRun) {
  testing::Xvfb x;
  ASSERT_TRUE(x.ok());
  testing::DisplayScope scope(x.display());
  auto listener = modules::activation::hooks::make_platform_listener();
  x.tap(39);  // S, pressed and released; the server has both once this returns
  std::mutex mutex;
  std::vector<std::string> got;
  std::atomic<bool> displays_changed{false};
  std::thread run([&] {
    (void)listener->run(
        [&](const modules::activation::hooks::InputEvent& e) {
          std::lock_guard lock(mutex);
          got.push_back(testing::describe(e));
        },
        displays_changed);
  });
  testing::eventually([&] {
    std::lock_guard lock(mutex);
    return got.size() >= 2;
  });
  listener->stop();
  run.join();
  EXPECT_EQ(got, (std::vector<std::string>{testing::key_line(true, "KeyS"), testing::key_line(false, "KeyS")}));
}

TEST(Xi2Listener, NoDisplayIsAListeningFailure) {
  testing::DisplayScope scope(":65000");
  testing::ListenerProbe probe;
  probe.stop();
  EXPECT_TRUE(probe.failed());
}

}  // namespace
}  // namespace quorvantel
