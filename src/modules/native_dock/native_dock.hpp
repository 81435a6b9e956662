#pragma once
// The native dock's services as start-up, the activation engine and the background work see
// them. Every other thread reaches the dock only by writing the show request (where a position
// matters) and posting one of the five dock messages through the handle's port.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "shell/app.hpp"
#include "state/shared_preferences.hpp"

namespace quorvantel::modules::stash {
class StashManager;
}

namespace quorvantel::modules::native_dock {

inline constexpr std::uint32_t kWmApp = 0x8000;
// wParam 0: explicit show; 1: activation show (auto-hides once the pointer leaves);
// 2: timed show, lParam the auto-hide countdown in milliseconds.
inline constexpr std::uint32_t WM_DOCK_SHOW = kWmApp + 1;
inline constexpr std::uint32_t WM_DOCK_HIDE = kWmApp + 2;
inline constexpr std::uint32_t WM_DOCK_REFRESH = kWmApp + 3;
inline constexpr std::uint32_t WM_DOCK_PREFS_CHANGED = kWmApp + 4;
inline constexpr std::uint32_t WM_DOCK_QUICK_PREVIEW = kWmApp + 5;
// The dock reloads the stash list and repaints.
inline constexpr std::uint32_t kDockRefreshMessage = WM_DOCK_REFRESH;

// The screen point where the next show places the dock in cursor placement mode.
struct DockShowRequest {
  double x = 0;
  double y = 0;
};

// Delivers dock messages to the dock's thread. Never blocks; a failed post is ignored.
class DockPort {
 public:
  virtual ~DockPort() = default;
  virtual void post(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) = 0;
};

struct NativeDockHandle {
  // The dock window (HWND on Windows, the X window id on Linux).
  std::uintptr_t hwnd = 0;
  struct ShowSlot {
    std::mutex mutex;
    std::optional<DockShowRequest> request;
  };
  // Written just before a show is posted; never cleared.
  std::shared_ptr<ShowSlot> show_request = std::make_shared<ShowSlot>();
  std::shared_ptr<DockPort> port;
  // True while the dock is expanded, whoever showed it.
  std::shared_ptr<std::atomic<bool>> shown = std::make_shared<std::atomic<bool>>(false);
  // Ingest and duplicate jobs still running.
  std::shared_ptr<std::atomic<std::uint32_t>> pending_ingest_jobs = std::make_shared<std::atomic<std::uint32_t>>(0);
};

// Starts the dock's thread and waits until it reports its window or fails; nothing when no dock runs.
std::optional<NativeDockHandle> start_native_dock(shell::App app, std::shared_ptr<stash::StashManager> stash,
                                                  std::shared_ptr<state::SharedPreferences> preferences);

// Through the handle's port; without a port nothing happens.
void post_dock_message(const NativeDockHandle& dock, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam);

// Posts WM_DOCK_REFRESH to the dock; never blocks, a failed post is ignored.
void post_dock_refresh(const NativeDockHandle& dock);

}  // namespace quorvantel::modules::native_dock
