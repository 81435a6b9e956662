// The dock's logic behind a fake window: start-up in peek mode and events reaching the rules.

#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/fake_dock_window.hpp"
#include "modules/native_dock/dock_controller.hpp"
#include "support/job_fixture.hpp"

namespace quorvantel::modules::native_dock {
namespace {

class DockControllerTest : public testing::JobFixture {
 protected:
  std::unique_ptr<DockWindowEvents> make() {
    return make_dock_controller(win, DockServices{*app, stash, state->preferences, handle, false, nullptr});
  }
  fakes::FakeDockWindow win;
  NativeDockHandle handle;
};

TEST_F(DockControllerTest, WithPeekThePillIsOnScreenFromStartUp) {
  auto p = *state->preferences->get();
  p.dropZone.hideBehavior = preferences::HideBehavior::peek;
  state->preferences->replace(p);
  auto dock = make();
  EXPECT_TRUE(win.port.window_visible);
  EXPECT_EQ(win.port.count(fakes::FakeDockPort::Call::Kind::present), 1u);
  EXPECT_FALSE(handle.shown->load());
  // The first move over the pill asks for an activation show.
  dock->on_mouse_move(5, 5);
  ASSERT_EQ(win.posts.size(), 1u);
  dock->on_message(win.posts[0].message, win.posts[0].wparam, win.posts[0].lparam);
  EXPECT_TRUE(handle.shown->load());
}

// The pill is drawn in the accent: the user's own when the settings have one.
TEST_F(DockControllerTest, ThePillTakesTheCustomAccent) {
  auto p = *state->preferences->get();
  p.dropZone.hideBehavior = preferences::HideBehavior::peek;
  p.general.customAccent = preferences::Rgb{200, 30, 90};
  state->preferences->replace(p);
  auto dock = make();
  ASSERT_TRUE(win.port.last_frame);
  // The middle of the bar: the accent at alpha 205 over a faint shadow.
  const auto px = win.port.last_frame->pixel(76, 43);
  ASSERT_GE(px.a, 205);
  const auto straight = [&](std::uint8_t c) { return c * 255 / px.a; };
  EXPECT_NEAR(straight(px.r), 200, 12);
  EXPECT_NEAR(straight(px.g), 30, 12);
  EXPECT_NEAR(straight(px.b), 90, 12);
}

TEST_F(DockControllerTest, WithAutoHideNothingShowsUntilAsked) {
  auto dock = make();
  EXPECT_FALSE(win.port.window_visible);
  EXPECT_EQ(win.port.count(fakes::FakeDockPort::Call::Kind::present), 0u);
  dock->on_message(WM_DOCK_SHOW, 0, 0);
  EXPECT_TRUE(win.port.window_visible);
  EXPECT_TRUE(handle.shown->load());
  dock->on_message(WM_DOCK_HIDE, 0, 0);
  EXPECT_FALSE(handle.shown->load());
}

// Tiles leave under a pointer that rests on the body, and the window reports no leave (the
// pointer crossed nothing): nothing counts down and the dock stays, however long it rests.
TEST_F(DockControllerTest, TilesLeavingUnderAStillPointerAreNoLeave) {
  auto p = *state->preferences->get();
  p.general.reducedMotion = true;
  state->preferences->replace(p);
  const auto a = stage("a.txt"), b = stage("b.txt");
  stage("c.txt");
  auto dock = make();
  dock->on_message(WM_DOCK_SHOW, 1, 0);
  // Past the arrivals' 3 s, which hold any dock up.
  win.port.advance(std::chrono::seconds(4));
  dock->on_message(WM_DOCK_REFRESH, 0, 0);
  ASSERT_TRUE(win.port.last_frame);
  const auto frame_w = static_cast<int>(win.port.last_frame->width());
  const auto frame_h = static_cast<int>(win.port.last_frame->height());
  // The body's centre, where one tile of three is left once two go.
  int left = frame_w, right = -1, top = frame_h, bottom = -1;
  for (int y = 0; y < frame_h; ++y)
    for (int x = 0; x < frame_w; ++x)
      if (dock->hit_test(static_cast<float>(x), static_cast<float>(y)))
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  ASSERT_LT(left, right);
  const int px = (left + right) / 2, py = (top + bottom) / 2;
  win.cursor = ScreenPoint{win.port.last_x + px, win.port.last_y + py};
  dock->on_mouse_move(px, py);
  stash->remove(a.id);
  stash->remove(b.id);
  dock->on_message(WM_DOCK_REFRESH, 0, 0);
  EXPECT_TRUE(dock->hit_test(static_cast<float>(win.cursor->x - win.port.last_x),
                             static_cast<float>(win.cursor->y - win.port.last_y)));
  for (int i = 0; i < 30; ++i) {
    win.port.advance(std::chrono::milliseconds(100));
    dock->on_timer(AUTOHIDE_TIMER);
  }
  EXPECT_FALSE(win.port.timer_armed(AUTOHIDE_TIMER));
  EXPECT_TRUE(win.port.window_visible);
  EXPECT_TRUE(handle.shown->load());
}

}  // namespace
}  // namespace quorvantel::modules::native_dock
