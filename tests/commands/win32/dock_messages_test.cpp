// The dock commands reach a real window: a message-only window on this thread stands for the
// dock, and a port posts to it with PostMessageW as the dock's own does.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "commands/command_fixture.hpp"
#include "support/eventually.hpp"

namespace quorvantel::commands {
namespace {

namespace dock = modules::native_dock;

// Posting queues the message and returns without waiting for the window to handle it. The port
// borrows the handle; the test creates and destroys the window.
class PostMessagePort final : public dock::DockPort {
 public:
  explicit PostMessagePort(HWND window) : window_(window) {}
  void post(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) override {
    (void)PostMessageW(window_, message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam));
  }

 private:
  HWND window_;
};

// A message as taken from the queue, with a copy of the show request as it stood at that moment.
struct Seen {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  std::optional<dock::DockShowRequest> request;
};

using DockWindow = testing::Commands;

TEST_F(DockWindow, AMessageOnlyWindowReceivesShowHideAndRefresh) {
  // The built-in STATIC class saves registering one.
  HWND window = CreateWindowExW(0, L"STATIC", L"dock stand-in", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr) << GetLastError();
  dock::NativeDockHandle handle;
  handle.hwnd = reinterpret_cast<std::uintptr_t>(window);
  handle.port = std::make_shared<PostMessagePort>(window);
  // The handle copied into the state refers to this same slot, so the test can see what the
  // command writes there.
  const auto slot = handle.show_request;
  {
    std::lock_guard lock(state->dock.mutex);
    state->dock.value = handle;
  }
  EXPECT_EQ(call("show_drop_zone"), "ok null");
  EXPECT_EQ(call("hide_drop_zone"), "ok null");
  // Removing an unknown id still refreshes the dock, which makes it the simplest way to get that
  // message.
  EXPECT_EQ(call("remove_stash_item", R"({"id":"nobody"})"), "ok null");

  std::vector<Seen> seen;
  testing::eventually([&] { return seen.size() >= 3; }, std::chrono::seconds(20), [&] {
    MSG msg;
    // PM_REMOVE matters: without it the first message would stay queued and be counted three
    // times.
    if (!PeekMessageW(&msg, window, dock::kWmApp, dock::kWmApp + 5, PM_REMOVE)) return false;
    std::lock_guard lock(slot->mutex);
    seen.push_back({msg.message, msg.wParam, msg.lParam, slot->request});
    return true;
  });
  // Destroyed before the checks, so a fatal failure does not leave the window behind.
  DestroyWindow(window);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].message, dock::WM_DOCK_SHOW);
  EXPECT_EQ(seen[0].wparam, 0u);
  EXPECT_EQ(seen[0].lparam, 0);
  ASSERT_TRUE(seen[0].request.has_value());
  EXPECT_EQ(seen[0].request->x, -1.0);
  EXPECT_EQ(seen[0].request->y, -1.0);
  EXPECT_EQ(seen[1].message, dock::WM_DOCK_HIDE);
  EXPECT_EQ(seen[2].message, dock::WM_DOCK_REFRESH);
}

}  // namespace
}  // namespace quorvantel::commands
