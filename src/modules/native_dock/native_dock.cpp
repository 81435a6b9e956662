/*
 * Starts the dock and posts messages to it from other threads. The start callback builds the drag
 * sentinel and the controller for the new window, and the returned handle then carries the
 * window's id and port, through which the post functions reach the dock.
 */
#include "modules/native_dock/native_dock.hpp"

#include "log/log.hpp"
#include "modules/activation/drag_sentinel/drag_sentinel.hpp"
#include "modules/native_dock/dock_controller.hpp"
#include "modules/native_dock/dock_runtime.hpp"

namespace quorvantel::modules::native_dock {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::modules::native_dock";

}  // namespace

std::optional<NativeDockHandle> start_native_dock(shell::App app, std::shared_ptr<stash::StashManager> stash,
                                                  std::shared_ptr<state::SharedPreferences> preferences) {
  NativeDockHandle handle;
  // Runs on the dock thread before the start returns; the sentinel's window lives there too,
  // and the dock keeps it until its window goes.
  auto running = start_dock_window([&](DockWindow& window) {
    auto sentinel = activation::drag_sentinel::create(preferences, app);
    // The handle still has hwnd 0 and no port at this point; the show slot, the shown flag and the
    // job counter already exist, so the controller can be given them.
    return make_dock_controller(window, DockServices{app, stash, preferences, handle,
                                                     !window.reports_theme_changes(), std::move(sentinel)});
  });
  // A failed start is logged as information and returned as nullopt, so the program goes on
  // without a dock.
  if (!running) {
    log::info(kTarget, "dock: no window for the dock ({}); running without a dock", running.error());
    return std::nullopt;
  }
  handle.hwnd = (*running)->handle();
  handle.port = std::move(*running);
  return handle;
}

void post_dock_message(const NativeDockHandle& dock, std::uint32_t message, std::uint64_t wparam,
                       std::int64_t lparam) {
  if (dock.port) dock.port->post(message, wparam, lparam);
}

void post_dock_refresh(const NativeDockHandle& dock) { post_dock_message(dock, WM_DOCK_REFRESH, 0, 0); }

}  // namespace quorvantel::modules::native_dock
