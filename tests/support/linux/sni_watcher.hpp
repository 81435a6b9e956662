#pragma once
// A StatusNotifierWatcher as a panel runs it, on a session-bus connection of its own, and the
// helpers to talk to a tray icon from a test on the default main context (where the icon's
// objects answer too, so every call is asynchronous and pumped).

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/linux/main_context.hpp"

namespace quorvantel::testing {

inline GDBusConnection* connect() {
  GError* error = nullptr;
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(
      g_getenv("DBUS_SESSION_BUS_ADDRESS"),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  EXPECT_NE(c, nullptr) << (error != nullptr ? error->message : "");
  if (error != nullptr) g_error_free(error);
  return c;
}

// A method call answered on the default main context (the item's objects live there too).
inline GVariant* call(GDBusConnection* c, const std::string& dest, const char* path, const char* iface, const char* method,
               GVariant* params) {
  struct Result {
    bool done = false;
    GVariant* value = nullptr;
  } r;
  g_dbus_connection_call(
      c, dest.c_str(), path, iface, method, params, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* out = static_cast<Result*>(data);
        GError* error = nullptr;
        out->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
        if (error != nullptr) {
          ADD_FAILURE() << error->message;
          g_error_free(error);
        }
        out->done = true;
      },
      &r);
  EXPECT_TRUE(pump_until([&] { return r.done; }));
  return r.value;
}

// What a panel runs: org.kde.StatusNotifierWatcher, recording who registered.
class TestWatcher {
 public:
  void start() {
    static const char* xml = R"xml(<node><interface name="org.kde.StatusNotifierWatcher">
      <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
      <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
      <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
      <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
      <property name="ProtocolVersion" type="i" access="read"/>
    </interface></node>)xml";
    info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
    bus_ = connect();
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
           GDBusMethodInvocation* invocation, gpointer data) {
          if (std::string_view(method) == "RegisterStatusNotifierItem") {
            const gchar* service = nullptr;
            g_variant_get(params, "(&s)", &service);
            static_cast<TestWatcher*>(data)->registered.emplace_back(service);
          }
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**, gpointer) -> GVariant* {
          if (std::string_view(name) == "ProtocolVersion") return g_variant_new_int32(0);
          if (std::string_view(name) == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
          return g_variant_new_strv(nullptr, 0);
        },
        nullptr,
        {}};
    g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", info_->interfaces[0], &vtable, this, nullptr,
                                      nullptr);
    GVariant* reply = call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u));
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
  }
  // As a crashing panel does: the connection goes, and the name with it.
  void stop() {
    if (bus_ == nullptr) return;
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    bus_ = nullptr;
    g_dbus_node_info_unref(info_);
    info_ = nullptr;
  }
  ~TestWatcher() { stop(); }
  GDBusConnection* bus() const { return bus_; }

  std::vector<std::string> registered;

 private:
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
};

}  // namespace quorvantel::testing
