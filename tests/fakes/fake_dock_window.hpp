/*
 * Lets handlers run against a window made only of test state. Painting, visibility, timers, keys
 * and time are forwarded to the embedded `port`, so the test sets and inspects those there. Cursor
 * and rectangle answers come from fields here, and posts, leave requests and drags are stored for
 * the test to examine. Nothing is locked, so the window belongs to one thread at a time.
 */
#pragma once
// The dock window for the handler tests: the frame presenter's fake port, plus a settable
// cursor and window rectangle, and records of posts, leave requests, input regions and drags.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "fakes/fake_dock_port.hpp"
#include "modules/native_dock/dock_window.hpp"

namespace quorvantel::fakes {

class FakeDockWindow final : public modules::native_dock::DockWindow {
 public:
  struct Post {
    std::uint32_t message;
    std::uint64_t wparam;
    std::int64_t lparam;
  };

  FakeDockPort port;
  // Empty until the test sets a point, so cursor_position() answers nullopt by default; `rect`
  // does the same for window_rect().
  std::optional<modules::native_dock::ScreenPoint> cursor;
  std::optional<modules::native_dock::ScreenRect> rect;
  // Posted messages are only stored in order; no handler runs because of them.
  std::vector<Post> posts;
  int leave_requests = 0;
  std::vector<std::vector<std::filesystem::path>> drags;

  modules::native_dock::ScreenSize primary_screen_size() override { return port.primary_screen_size(); }
  bool modifier_held(modules::native_dock::ModifierKey key) override { return port.modifier_held(key); }
  void present(const modules::native_dock::render::Pixmap& canvas, std::int32_t x, std::int32_t y) override {
    port.present(canvas, x, y);
  }
  bool visible() override { return port.visible(); }
  void show_no_activate() override { port.show_no_activate(); }
  void hide() override { port.hide(); }
  void set_timer(std::uint32_t id, std::chrono::milliseconds period) override { port.set_timer(id, period); }
  void kill_timer(std::uint32_t id) override { port.kill_timer(id); }
  modules::native_dock::Instant now() override { return port.now(); }

  // A fixed nonzero number with no system window behind it.
  std::uintptr_t handle() const override { return 1; }
  void set_input_region(std::span<const modules::native_dock::Rect>) override {}
  void post(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) override {
    posts.push_back({message, wparam, lparam});
  }
  void track_leave() override { ++leave_requests; }
  std::optional<modules::native_dock::ScreenPoint> cursor_position() override { return cursor; }
  std::optional<modules::native_dock::ScreenRect> window_rect() override { return rect; }
  // Returns at once, keeping one entry per drag with its whole path list.
  void begin_drag(std::vector<std::filesystem::path> paths) override { drags.push_back(std::move(paths)); }
};

}  // namespace quorvantel::fakes
