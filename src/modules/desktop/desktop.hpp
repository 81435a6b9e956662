#pragma once
// Desktop integration as start-up uses it: the tray, the theme icon, launch at login and
// bringing the settings window forward. The tray, the icon and launch at login are not built
// yet; they log what they were asked and succeed.

#include "shell/app.hpp"

namespace quorvantel::modules::desktop {

// Creates the tray icon and its menu; the first error ends start-up.
shell::Result<void> setup_tray(shell::App& app);

// Sets the program's icon for the light (true) or dark theme on `main` and the tray.
void apply_theme_icon(shell::App& app, bool light);

// Registers or unregisters launch at login to match `enabled`.
void sync_launch_on_startup(shell::App& app, bool enabled);

// Unminimises, shows and focuses `main`; failures are logged.
void bring_main_window_forward(shell::App& app);

}  // namespace quorvantel::modules::desktop
