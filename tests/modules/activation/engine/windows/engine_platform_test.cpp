// The engine's Windows view under wine: the shell's notification state answers (no full-screen
// application runs here), and the real pointer and key state are read.
#include <windows.h>

#include <gtest/gtest.h>

#include "modules/activation/engine/ports.hpp"
#include "modules/activation/engine/win32/fullscreen_rule.hpp"

namespace quorvantel {
namespace {

using namespace modules::activation::engine;

TEST(WinFullscreenRule, OnlyBusyGamesAndPresentationsHoldTheDockBack) {
  struct Case {
    HRESULT queried;
    QUERY_USER_NOTIFICATION_STATE state;
    bool blocks;
  };
  const Case cases[] = {
      {S_OK, QUNS_BUSY, true},
      {S_OK, QUNS_RUNNING_D3D_FULL_SCREEN, true},
      {S_OK, QUNS_PRESENTATION_MODE, true},
      {S_OK, QUNS_NOT_PRESENT, false},
      {S_OK, QUNS_ACCEPTS_NOTIFICATIONS, false},
      {S_OK, QUNS_QUIET_TIME, false},
      {S_OK, QUNS_APP, false},
      {E_FAIL, QUNS_BUSY, false},  // a failed query says nothing
  };
  for (const auto& c : cases)
    EXPECT_EQ(notification_state_blocks(c.queried, c.state), c.blocks) << c.queried << " " << c.state;
}

TEST(WinEnginePlatform, AsksTheShellAndTheRealInputState) {
  auto platform = make_engine_platform();
  // What the shell says here, by the rule, is the answer (and again from the cache).
  QUERY_USER_NOTIFICATION_STATE state{};
  const HRESULT queried = SHQueryUserNotificationState(&state);
  const bool expected = notification_state_blocks(queried, state);
  EXPECT_EQ(platform->fullscreen_app_active(), expected) << queried << " " << state;
  EXPECT_EQ(platform->fullscreen_app_active(), expected);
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
