#pragma once
// Desktop integration as start-up uses it: the tray and bringing the settings window forward.
// The tray is not built yet; it logs what it was asked and succeeds.

#include "shell/app.hpp"

namespace quorvantel::modules::desktop {

// Creates the tray icon and its menu; the first error ends start-up.
shell::Result<void> setup_tray(shell::App& app);

// Unminimises, shows and focuses `main`; failures are logged.
void bring_main_window_forward(shell::App& app);

}  // namespace quorvantel::modules::desktop
