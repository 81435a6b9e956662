// The engine's X view on a private server: the full-screen rule reads the active window's state
// as a window manager sets it; the pointer and keys are the server's.
#include <gtest/gtest.h>

#include "modules/activation/engine/ports.hpp"
#include "support/linux/x_session.hpp"

namespace quorvantel {
namespace {

using namespace modules::activation::engine;

struct FullscreenCase {
  const char* name;
  bool active;                      // the window is the active one
  std::vector<std::string> states;  // its _NET_WM_STATE
  bool fullscreen;
};

TEST(XEnginePlatform, TheActiveWindowsFullscreenStateDecides) {
  testing::Xvfb x;
  ASSERT_TRUE(x.ok());
  testing::DisplayScope scope(x.display());
  const FullscreenCase cases[] = {
      {"active and full screen", true, {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN"}, true},
      {"active, maximised only", true, {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}, false},
      {"full screen but not active", false, {"_NET_WM_STATE_FULLSCREEN"}, false},
      {"active without a state", true, {}, false},
  };
  for (const auto& c : cases) {
    testing::PlainWindow window(x.display(), 0, 0, 1920, 1080);
    testing::PlainWindow other(x.display(), 0, 0, 10, 10);
    window.set_atoms("_NET_WM_STATE", c.states);
    (c.active ? window : other).make_active();
    // A fresh platform each time: answers are cached for half a second.
    EXPECT_EQ(make_engine_platform()->fullscreen_app_active(), c.fullscreen) << c.name;
  }
}

TEST(XEnginePlatform, ReadsTheRealPointerAndButtons) {
  testing::Xvfb x;
  ASSERT_TRUE(x.ok());
  testing::DisplayScope scope(x.display());
  auto platform = make_engine_platform();
  x.move_to(321, 234);
  EXPECT_EQ(platform->pointer_position(), (std::pair<double, double>(321, 234)));
  EXPECT_FALSE(platform->left_button_is_down());
  EXPECT_FALSE(platform->key_is_down(HookKey::named(KeyName::KeyS)));
  x.button(1, true);
  x.key(39, true);
  EXPECT_TRUE(platform->left_button_is_down());
  EXPECT_TRUE(platform->key_is_down(HookKey::named(KeyName::KeyS)));
  x.button(1, false);
  x.key(39, false);
  EXPECT_FALSE(platform->left_button_is_down());
}

}  // namespace
}  // namespace quorvantel
