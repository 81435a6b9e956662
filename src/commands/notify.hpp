#pragma once
// Toasts: the event for the web windows and an entry in the notification history.

#include <optional>
#include <string>

#include "shell/app.hpp"
#include "state/payloads.hpp"

namespace quorvantel::commands {

// Emits "dock-notify"; then, once the application state exists, adds the entry to the
// history and emits "notification-added" with it. Any thread.
void notify(const shell::App& app, state::DockNotificationKind kind, std::string title,
            std::optional<std::string> message);

}  // namespace quorvantel::commands
