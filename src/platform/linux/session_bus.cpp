/*
 * Opens a private, blocking connection to the session bus found in the environment. The address is
 * checked first, and failures come back as readable text instead of a GError.
 */
#include "platform/linux/session_bus.hpp"

#include <gio/gio.h>

#include <string_view>

namespace quorvantel::platform::linux_dbus {

std::expected<GDBusConnection*, std::string> connect_session_bus() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  // A variable that is set but empty counts as no address.
  if (address == nullptr || *address == '\0') return std::unexpected("no session bus address in the environment");
  if (std::string_view(address).starts_with("autolaunch:"))
    return std::unexpected("the session bus address asks for a bus to be started");
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  // GLib sets error whenever it returns no connection, so the message can be read; it is copied
  // before the error is freed.
  if (bus == nullptr) {
    std::string text = "the session bus cannot be reached (" + std::string(error->message) + ")";
    g_error_free(error);
    return std::unexpected(std::move(text));
  }
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  return bus;
}

}  // namespace quorvantel::platform::linux_dbus
