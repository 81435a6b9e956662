#pragma once
// The tray icon with its menu, and bringing the settings window forward. The tray keeps no
// state: its menu forwards clicks to the dock (by message), the activation engine, the
// settings window or the application's exit.

#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "shell/tray.hpp"

namespace quorvantel::modules::tray {

inline constexpr std::string_view kTrayId = "quorvantel-tray";

// Creates the tray icon on the main thread; the shell's error when an item, the menu or the icon
// cannot be made.
shell::Result<void> setup_tray(shell::App& app);

// The icon's menu handler.
void on_menu_event(shell::App& app, const shell::MenuEvent& event);

// Unminimises, shows, raises and focuses the window `main`; every failure is one warning.
void bring_main_window_forward(shell::App& app);

// Text in double quotes with quotes, backslashes and control characters escaped (ill-formed
// UTF-8 replaced), as log lines show ids that came from outside.
std::string debug_quoted(std::string_view text);

}  // namespace quorvantel::modules::tray
