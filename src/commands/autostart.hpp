#pragma once
// Launch at login made to match the preference: at every start and whenever the saved flag
// changes. It never fails to its caller; a failure is one warning.

#include "shell/app.hpp"

namespace quorvantel::commands {

// Asks the app's launch-at-login facility whether the program is registered (an error counts
// as not) and registers or unregisters it when that differs from `enabled`.
void sync_launch_on_startup(shell::App& app, bool enabled);

}  // namespace quorvantel::commands
