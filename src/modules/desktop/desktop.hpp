#pragma once
// Desktop integration not built yet: the theme icon and launch at login. They log what they were
// asked and succeed. (The theme icon's seam: the tray icon "quorvantel-tray" found by
// shell::tray_by_id and shell::set_window_icon on `main`.)

#include "shell/app.hpp"

namespace quorvantel::modules::desktop {

// Sets the program's icon for the light (true) or dark theme on `main` and the tray.
void apply_theme_icon(shell::App& app, bool light);

// Registers or unregisters launch at login to match `enabled`.
void sync_launch_on_startup(shell::App& app, bool enabled);

}  // namespace quorvantel::modules::desktop
