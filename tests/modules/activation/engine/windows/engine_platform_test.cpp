// The engine's Windows view under wine: the shell's notification state answers (no full-screen
// application runs here), and the real pointer and key state are read.
#include <windows.h>

#include <gtest/gtest.h>

#include "modules/activation/engine/ports.hpp"

namespace quorvantel {
namespace {

using namespace modules::activation::engine;

TEST(WinEnginePlatform, AsksTheShellAndTheRealInputState) {
  auto platform = make_engine_platform();
  EXPECT_FALSE(platform->fullscreen_app_active());
  EXPECT_FALSE(platform->fullscreen_app_active());  // the cached answer
  SetCursorPos(321, 234);
  const auto at = platform->pointer_position();
  ASSERT_TRUE(at);
  POINT real{};
  GetCursorPos(&real);
  EXPECT_EQ(*at, (std::pair<double, double>(real.x, real.y)));
  EXPECT_FALSE(platform->left_button_is_down());
  EXPECT_FALSE(platform->key_is_down(HookKey::named(KeyName::KeyS)));
}

}  // namespace
}  // namespace quorvantel
