#pragma once
// The native dock's services as start-up and the background work see them. The dock window
// itself is not built yet: starting it reports that no dock runs, and posting to it is a no-op.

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

// WM_APP + 3: the dock reloads the stash list and repaints.
inline constexpr std::uint32_t kDockRefreshMessage = 0x8003;

// The screen point where the dock is asked to appear.
struct DockShowRequest {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct NativeDockHandle {
  std::uintptr_t hwnd = 0;
  struct ShowSlot {
    std::mutex mutex;
    std::optional<DockShowRequest> request;
  };
  std::shared_ptr<ShowSlot> show_request = std::make_shared<ShowSlot>();
};

// Starts the dock's thread and waits until it reports its window or fails; nothing when no dock runs.
std::optional<NativeDockHandle> start_native_dock(shell::App app, std::shared_ptr<stash::StashManager> stash,
                                                  std::shared_ptr<state::SharedPreferences> preferences);

// Posts kDockRefreshMessage to the dock; never blocks, a failed post is ignored.
void post_dock_refresh(const NativeDockHandle& dock);

// True when the system's apps use the dark theme, or when that cannot be read.
bool system_uses_dark_theme();

}  // namespace quorvantel::modules::native_dock
