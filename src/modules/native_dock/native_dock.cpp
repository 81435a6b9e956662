#include "modules/native_dock/native_dock.hpp"

#include "log/log.hpp"
#include "modules/activation/drag_sentinel/drag_sentinel.hpp"

namespace quorvantel::modules::native_dock {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::modules::native_dock";

// Stands in for the dock window until it exists: says what was asked and keeps `shown`.
class LoggingPort final : public DockPort {
 public:
  explicit LoggingPort(std::shared_ptr<std::atomic<bool>> shown) : shown_(std::move(shown)) {}
  void post(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) override {
    answer_as_stand_in(message, wparam, lparam, *shown_);
  }

 private:
  std::shared_ptr<std::atomic<bool>> shown_;
};

}  // namespace

void answer_as_stand_in(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam, std::atomic<bool>& shown) {
  switch (message) {
    case WM_DOCK_SHOW:
      shown.store(true);
      log::info(kTarget, "dock: show asked (wParam {}, lParam {})", wparam, lparam);
      break;
    case WM_DOCK_HIDE:
      shown.store(false);
      log::info(kTarget, "dock: hide asked");
      break;
    // Debug only: a Space press must never reach the log file.
    case WM_DOCK_QUICK_PREVIEW: log::debug(kTarget, "dock: quick preview asked"); break;
    default: log::debug(kTarget, "dock: message {:#x} asked", message); break;
  }
}

#if !defined(_WIN32)
// Windows runs the dock's own thread (windows/dock_thread.cpp).
std::optional<NativeDockHandle> start_native_dock(shell::App app, std::shared_ptr<stash::StashManager>,
                                                  std::shared_ptr<state::SharedPreferences> preferences) {
  activation::drag_sentinel::create(std::move(preferences), std::move(app));
  NativeDockHandle handle;
  handle.port = std::make_shared<LoggingPort>(handle.shown);
  log::info(kTarget, "dock: the dock window is not built yet; show and hide requests are logged");
  return handle;
}
#endif

void post_dock_message(const NativeDockHandle& dock, std::uint32_t message, std::uint64_t wparam,
                       std::int64_t lparam) {
  if (dock.port) dock.port->post(message, wparam, lparam);
}

void post_dock_refresh(const NativeDockHandle& dock) { post_dock_message(dock, WM_DOCK_REFRESH, 0, 0); }

}  // namespace quorvantel::modules::native_dock
