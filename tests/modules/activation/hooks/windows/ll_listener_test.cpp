// The low-level hooks under wine, fed with SendInput: keys given by virtual key only, by scan
// code only and as extended scan codes all arrive as the same physical keys.
#include <windows.h>

#include <gtest/gtest.h>

#include "modules/activation/hooks/listener_probe.hpp"

namespace quorvantel {
namespace {

void send_key(WORD vk, WORD scan, DWORD flags) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = scan;
  input.ki.dwFlags = flags;
  SendInput(1, &input, sizeof input);
  input.ki.dwFlags = flags | KEYEVENTF_KEYUP;
  SendInput(1, &input, sizeof input);
}

void send_mouse(DWORD flags, LONG x = 0, LONG y = 0, DWORD data = 0) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = x;
  input.mi.dy = y;
  input.mi.mouseData = data;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof input);
}

TEST(LowLevelListener, SendInputArrivesAsPhysicalKeysAndPointsAndNothingAfterStop) {
  testing::ListenerProbe probe;
  ASSERT_TRUE(probe.wait_until_listening([] { send_mouse(MOUSEEVENTF_MOVE, 1, 0); }));
  probe.clear();
  send_key('S', 0, 0);                                         // virtual key only
  send_key(0, 0x0B, KEYEVENTF_SCANCODE);                       // scan code only: Digit0
  send_key(0, 0x1D, KEYEVENTF_SCANCODE | KEYEVENTF_EXTENDEDKEY);  // extended: right Control
  send_key(0, 0x38, KEYEVENTF_SCANCODE | KEYEVENTF_EXTENDEDKEY);  // right Alt
  send_key(0, 0x48, KEYEVENTF_SCANCODE | KEYEVENTF_EXTENDEDKEY);  // the arrow, not Numpad8
  send_mouse(MOUSEEVENTF_LEFTDOWN);
  send_mouse(MOUSEEVENTF_LEFTUP);
  send_mouse(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(-WHEEL_DELTA));
  std::vector<std::string> expected = testing::tapped_key_lines();
  for (const char* line : {"press left", "release left", "wheel"}) expected.push_back(line);
  ASSERT_TRUE(probe.wait_for(expected.size()));
  std::vector<std::string> got;
  for (const auto& e : probe.events()) got.push_back(testing::describe(e));
  EXPECT_EQ(got, expected);

  // An absolute move is reported at its screen point (give or take the rounding of the
  // 0..65535 scale).
  probe.clear();
  send_mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, MulDiv(300, 65535, GetSystemMetrics(SM_CXSCREEN) - 1),
             MulDiv(200, 65535, GetSystemMetrics(SM_CYSCREEN) - 1));
  ASSERT_TRUE(probe.wait_for(1));
  const auto moved = probe.events().back();
  EXPECT_NEAR(moved.x, 300, 1);
  EXPECT_NEAR(moved.y, 200, 1);

  probe.stop();
  EXPECT_TRUE(probe.ended());
  EXPECT_FALSE(probe.failed());
  const auto before = probe.events().size();
  send_key('S', 0, 0);
  send_mouse(MOUSEEVENTF_MOVE, 5, 5);
  Sleep(200);
  EXPECT_EQ(probe.events().size(), before);
}

}  // namespace
}  // namespace quorvantel
