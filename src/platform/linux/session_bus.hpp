#pragma once
// A connection of its own to the session bus the environment names. Never one started on
// demand (an "autolaunch:" address or none at all is refused), so a test's private bus or the
// desktop's own is the only one ever used.

#include <expected>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace quorvantel::platform::linux_dbus {

// The caller owns the connection (g_object_unref). Closing it does not end the process.
std::expected<GDBusConnection*, std::string> connect_session_bus();

}  // namespace quorvantel::platform::linux_dbus
