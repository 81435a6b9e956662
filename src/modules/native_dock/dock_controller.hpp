#pragma once
// The dock's logic behind its window: builds the state block on the dock thread and routes
// every window event to the portable handlers. The OS layers create it through
// start_dock_window; it lives as long as the window.

#include <memory>

#include "modules/activation/drag_sentinel/drag_sentinel.hpp"
#include "modules/native_dock/dock_window.hpp"
#include "modules/native_dock/native_dock.hpp"
#include "shell/app.hpp"
#include "state/shared_preferences.hpp"

namespace quorvantel::modules::native_dock {

// Posted by the system theme watcher (Linux): the palette is rebuilt and the dock repainted.
inline constexpr std::uint32_t WM_DOCK_THEME_CHANGED = kWmApp + 6;

struct DockServices {
  shell::App app;
  std::shared_ptr<stash::StashManager> stash;
  std::shared_ptr<state::SharedPreferences> preferences;
  // Its show slot, `shown` and ingest counter are the dock's; its port is replaced by the window.
  NativeDockHandle handle;
  // Watch the system theme and post WM_DOCK_THEME_CHANGED (Windows has WM_SETTINGCHANGE instead).
  bool watch_theme = true;
  // The drag sentinel this dock's thread made, if any: it goes with the dock.
  std::unique_ptr<activation::drag_sentinel::Keeper> sentinel;
};

// On the dock thread. With hide behaviour peek the pill is on screen from the start.
std::unique_ptr<DockWindowEvents> make_dock_controller(DockWindow& window, DockServices services);

}  // namespace quorvantel::modules::native_dock
