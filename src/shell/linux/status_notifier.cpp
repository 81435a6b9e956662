/*
 * Publishes one tray icon and its menu as two D-Bus objects that a desktop panel reads and calls.
 * The constructor connects, registers both objects, takes a bus name and then watches for the
 * watcher, whose appearance triggers the registration call; a failed step leaves the later ones
 * undone. From then on the panel pulls icon properties and menu layout out of State, and its click
 * events travel through on_menu_call to the `clicked` handler. The object and watch callbacks hold
 * a plain pointer to State, so its destructor detaches them first. Of what is published, only the
 * picture changes later, through set_image.
 */
#include "shell/linux/status_notifier.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string_view>
#include <vector>

#include "log/log.hpp"
#include "platform/linux/session_bus.hpp"

namespace quorvantel::shell::linux_gtk {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::shell::tray";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
// Must equal the interface name in kItemXml: set_image emits its signal under this name.
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// GDBus answers from this description, so a property added here needs a value of the same type
// from item_property.
constexpr const char* kItemXml = R"xml(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
 </interface>
</node>)xml";

// GDBus checks a call's argument types against this text before on_menu_call runs. A changed
// signature here needs the matching g_variant_get and reply formats changed there.
constexpr const char* kMenuXml = R"xml(<node>
 <interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
   <arg name="parentId" type="i" direction="in"/>
   <arg name="recursionDepth" type="i" direction="in"/>
   <arg name="propertyNames" type="as" direction="in"/>
   <arg name="revision" type="u" direction="out"/>
   <arg name="layout" type="(ia{sv}av)" direction="out"/>
  </method>
  <method name="GetGroupProperties">
   <arg name="ids" type="ai" direction="in"/>
   <arg name="propertyNames" type="as" direction="in"/>
   <arg name="properties" type="a(ia{sv})" direction="out"/>
  </method>
  <method name="GetProperty">
   <arg name="id" type="i" direction="in"/>
   <arg name="name" type="s" direction="in"/>
   <arg name="value" type="v" direction="out"/>
  </method>
  <method name="Event">
   <arg name="id" type="i" direction="in"/>
   <arg name="eventId" type="s" direction="in"/>
   <arg name="data" type="v" direction="in"/>
   <arg name="timestamp" type="u" direction="in"/>
  </method>
  <method name="EventGroup">
   <arg name="events" type="a(isvu)" direction="in"/>
   <arg name="idErrors" type="ai" direction="out"/>
  </method>
  <method name="AboutToShow">
   <arg name="id" type="i" direction="in"/>
   <arg name="needUpdate" type="b" direction="out"/>
  </method>
  <method name="AboutToShowGroup">
   <arg name="ids" type="ai" direction="in"/>
   <arg name="updatesNeeded" type="ai" direction="out"/>
   <arg name="idErrors" type="ai" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated">
   <arg name="updatedProps" type="a(ia{sv})"/>
   <arg name="removedProps" type="a(ias)"/>
  </signal>
  <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
  <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
 </interface>
</node>)xml";

// The N of the next bus name. It keeps several icons of one process apart, as they share the PID.
std::atomic<int> next_icon{1};

// The element type is given because an empty array has no child to take it from.
GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

// Moves alpha from the end of each pixel to its front: the RGBA bytes 10 20 30 FF become FF 10 20
// 30.
std::string icon_pixmap_bytes(const Image& image) {
  std::string out(image.rgba.size(), '\0');
  // Only whole pixels are converted. With 6 bytes the first 4 are handled, then 4 + 3 < 6 fails
  // and the last two stay zero.
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    out[i] = static_cast<char>(image.rgba[i + 3]);
    out[i + 1] = static_cast<char>(image.rgba[i]);
    out[i + 2] = static_cast<char>(image.rgba[i + 1]);
    out[i + 3] = static_cast<char>(image.rgba[i + 2]);
  }
  return out;
}

// Lives on the heap behind state_, so the address given to GLib as callback data stays the same
// for the item's whole life.
struct StatusNotifierItem::State {
  TrayIconSpec spec;  // without its handler
  Clicked clicked;
  // The picture served now. set_image replaces this one and leaves the copy inside `spec` as it
  // was.
  std::optional<Image> image;
  // Set only once the name is owned, so it stays empty after any earlier failure.
  std::string bus_name;
  GDBusConnection* bus = nullptr;
  // Ends a registration call that is still under way when the item goes.
  GCancellable* cancel = g_cancellable_new();
  GDBusNodeInfo* item_info = nullptr;
  GDBusNodeInfo* menu_info = nullptr;
  guint item_object = 0;
  guint menu_object = 0;
  guint watch = 0;
  // Tells a watcher that went away from one that was never there, for the log line.
  bool watcher_seen = false;

  ~State() {
    // Cancelling, unwatching and unregistering come before the rest, so that no callback is left
    // with a pointer to this State.
    g_cancellable_cancel(cancel);
    if (watch != 0) g_bus_unwatch_name(watch);
    if (bus != nullptr) {
      if (item_object != 0) g_dbus_connection_unregister_object(bus, item_object);
      if (menu_object != 0) g_dbus_connection_unregister_object(bus, menu_object);
      // Replies still queued (the answer to the "Quit" click) go out before the connection ends.
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
      // Closing the connection also gives up the bus name, so no separate release is needed. This
      // works because the connection belongs to this icon alone.
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    if (item_info != nullptr) g_dbus_node_info_unref(item_info);
    if (menu_info != nullptr) g_dbus_node_info_unref(menu_info);
    g_object_unref(cancel);
  }

  // Menu ids: 0 is the root, entry n of the menu is n + 1.
  const MenuEntry* entry(gint32 id) const {
    // The test for ids below 1 comes first, since a negative id cast to size_t would turn into a
    // huge number. With 3 entries, id 3 gives entries[2] and id 4 gives null.
    if (id < 1 || static_cast<std::size_t>(id) > spec.menu.entries.size()) return nullptr;
    return &spec.menu.entries[static_cast<std::size_t>(id) - 1];
  }

  // Builds the IconPixmap list with one picture, or with none when no image is set.
  GVariant* pixmaps() const {
    if (!image) return empty_pixmaps();
    const std::string bytes = icon_pixmap_bytes(*image);
    // The bytes are copied into the variant, so the local string may go when this returns.
    GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
    GVariant* one = g_variant_new("(ii@ay)", static_cast<gint32>(image->width), static_cast<gint32>(image->height), data);
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &one, 1);
  }

  // Returns a new floating value for GDBus to take over. Only names declared in kItemXml get here,
  // which is why the last line can stand for the remaining string properties.
  GVariant* item_property(const char* name) const {
    const std::string_view n = name;
    if (n == "Category") return g_variant_new_string("ApplicationStatus");
    if (n == "Id") return g_variant_new_string(spec.id.c_str());
    if (n == "Title") return g_variant_new_string(spec.tooltip.c_str());
    if (n == "Status") return g_variant_new_string("Active");
    if (n == "WindowId") return g_variant_new_int32(0);
    if (n == "IconPixmap") return pixmaps();
    if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") return empty_pixmaps();
    if (n == "ToolTip")
      return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), spec.tooltip.c_str(), "");
    // With this true a host opens the menu on a left click instead of calling Activate, which
    // on_item_call answers without doing anything.
    if (n == "ItemIsMenu") return g_variant_new_boolean(spec.menu_on_left_click);
    // Leads the host from the icon to the second object, so it must be the path the menu is
    // registered at.
    if (n == "Menu") return g_variant_new_object_path(kMenuPath);
    return g_variant_new_string("");  // the icon, overlay, attention and movie names, the theme path
  }

  // The properties of menu entry `id`, only those in `names` unless it is empty.
  GVariant* menu_properties(gint32 id, const std::vector<std::string>& names) const {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    auto wanted = [&](std::string_view name) {
      if (names.empty()) return true;
      for (const auto& n : names)
        if (n == name) return true;
      return false;
    };
    // Takes over `value` in both cases: the builder consumes the floating reference, while a value
    // nobody asked for is sunk and released here, or it would leak.
    auto add = [&](const char* name, GVariant* value) {
      if (wanted(name)) {
        g_variant_builder_add(&b, "{sv}", name, value);
      } else {
        g_variant_unref(g_variant_ref_sink(value));
      }
    };
    if (id == 0) {
      // The root has no MenuEntry of its own; this property tells the host that it has children to
      // show.
      add("children-display", g_variant_new_string("submenu"));
    } else if (const MenuEntry* e = entry(id)) {
      if (const auto* item = std::get_if<MenuItem>(e)) {
        add("label", g_variant_new_string(item->label.c_str()));
        add("enabled", g_variant_new_boolean(item->enabled));
        add("visible", g_variant_new_boolean(TRUE));
      } else {
        // Any entry that is not a MenuItem is shown as a separator.
        add("type", g_variant_new_string("separator"));
        add("visible", g_variant_new_boolean(TRUE));
      }
    }
    return g_variant_builder_end(&b);
  }

  // Builds the node (id, properties, children) for `id`, calling itself for the children.
  GVariant* layout(gint32 id, gint32 depth, const std::vector<std::string>& names) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    // Depth counts down per level, and -1 means no limit. For the root with 3 entries and depth
    // -1, nodes 1 to 3 are built with depth -2, and the recursion stops there because only id 0
    // has children. Depth 0 gives the root alone.
    if (id == 0 && depth != 0) {
      for (std::size_t i = 0; i < spec.menu.entries.size(); ++i)
        g_variant_builder_add(&children, "v", layout(static_cast<gint32>(i + 1), depth - 1, names));
    }
    return g_variant_new("(i@a{sv}av)", id, menu_properties(id, names), &children);
  }

  // Passes a click on to the handler under the item's own string id, not its menu number.
  void event(gint32 id, std::string_view name) {
    if (name != "clicked") return;
    const MenuEntry* e = entry(id);
    const auto* item = e != nullptr ? std::get_if<MenuItem>(e) : nullptr;
    // Checked again here because the id comes from another process: the root, separators, unknown
    // ids and disabled items are ignored.
    if (item != nullptr && item->enabled && clicked) clicked(item->id);
  }

  // Asks the watcher to list this icon under its bus name. It runs each time a watcher appears, as
  // a new one knows nothing of earlier registrations.
  void register_with_watcher() {
    g_dbus_connection_call(
        bus, kWatcherName, "/StatusNotifierWatcher", kWatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancel,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          GError* error = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          if (reply != nullptr) {
            g_variant_unref(reply);
            log::info(kTarget, "tray: registered with the StatusNotifierWatcher");
            return;
          }
          // A cancelled call only means that the icon is being removed, so it is not logged as a
          // refusal.
          if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            log::warn(kTarget, "tray: the StatusNotifierWatcher refused the icon: {}", error->message);
          g_error_free(error);
          (void)data;
        },
        nullptr);
  }
};

namespace {

using State = StatusNotifierItem::State;

// Copies the strings, because "&s" only lends pointers into the array and the callers release it
// straight afterwards.
std::vector<std::string> strings_of(GVariant* array) {
  std::vector<std::string> out;
  GVariantIter it;
  g_variant_iter_init(&it, array);
  const gchar* s = nullptr;
  while (g_variant_iter_next(&it, "&s", &s)) out.emplace_back(s);
  return out;
}

// One empty answer fits every method of the icon, as none has an out argument. Without it the
// caller would wait until its call times out.
void on_item_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                  GDBusMethodInvocation* invocation, gpointer) {
  // Clicks on the icon itself do nothing: hosts open the menu (ItemIsMenu).
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                           gpointer data) {
  return static_cast<State*>(data)->item_property(name);
}

// Serves the menu's methods from State. Each branch answers the invocation once, and an invocation
// may not be touched after its answer, which releases it.
void on_menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                  GDBusMethodInvocation* invocation, gpointer data) {
  auto* s = static_cast<State*>(data);
  const std::string_view m = method;
  // An exception, from the click handler for instance, must not unwind through GLib's C frames, so
  // it stops in this function.
  try {
    if (m == "GetLayout") {
      gint32 parent = 0, depth = 0;
      GVariant* names = nullptr;
      g_variant_get(params, "(ii@as)", &parent, &depth, &names);
      const auto wanted = strings_of(names);
      g_variant_unref(names);
      // The root is let through by itself, because entry(0) is null.
      if (parent != 0 && s->entry(parent) == nullptr) {
        g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error.UnknownId", "no such id");
        return;
      }
      // The revision can stay 1 because the entries do not change after construction.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", 1u, s->layout(parent, depth, wanted)));
    } else if (m == "GetGroupProperties") {
      GVariant* ids = nullptr;
      GVariant* names = nullptr;
      g_variant_get(params, "(@ai@as)", &ids, &names);
      const auto wanted = strings_of(names);
      std::vector<gint32> list;
      gsize n = 0;
      const auto* raw = static_cast<const gint32*>(g_variant_get_fixed_array(ids, &n, sizeof(gint32)));
      // Copied while `ids` is still held: `raw` points into its memory.
      list.assign(raw, raw + n);
      g_variant_unref(ids);
      g_variant_unref(names);
      // An empty list asks for every node. With 3 entries it becomes 0, 1, 2, 3, the root
      // included, hence the <= below.
      if (list.empty()) {
        for (std::size_t i = 0; i <= s->spec.menu.entries.size(); ++i) list.push_back(static_cast<gint32>(i));
      }
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("a(ia{sv})"));
      for (gint32 id : list) {
        // Unknown ids are left out of the answer rather than failing the whole request.
        if (id == 0 || s->entry(id) != nullptr) g_variant_builder_add(&b, "(i@a{sv})", id, s->menu_properties(id, wanted));
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &b));
    } else if (m == "GetProperty") {
      gint32 id = 0;
      const gchar* name = nullptr;
      g_variant_get(params, "(i&s)", &id, &name);
      // Asks for just this one property, so an unknown id and an unknown name both come out as an
      // empty dictionary and a null lookup.
      GVariant* props = s->menu_properties(id, {name});
      GVariant* value = g_variant_lookup_value(props, name, nullptr);
      // The dictionary can go already, since the lookup returned a reference of its own.
      g_variant_unref(g_variant_ref_sink(props));
      if (value == nullptr) {
        g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error.UnknownProperty", name);
        return;
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@v)", g_variant_new_variant(value)));
      g_variant_unref(value);
    } else if (m == "Event") {
      gint32 id = 0;
      const gchar* name = nullptr;
      GVariant* payload = nullptr;
      guint32 timestamp = 0;
      g_variant_get(params, "(i&s@vu)", &id, &name, &payload, &timestamp);
      // Copied because `name` points into the call's parameters, which may be freed once the
      // invocation is answered.
      const std::string event_name = name;
      g_variant_unref(payload);
      // Answer first: the handler may run long (Pause joins a thread) or end the loop (Quit).
      g_dbus_method_invocation_return_value(invocation, nullptr);
      s->event(id, event_name);
    } else if (m == "EventGroup") {
      GVariantIter* it = nullptr;
      g_variant_get(params, "(a(isvu))", &it);
      // Collected first and run after the answer, for the same reason as a single event.
      std::vector<std::pair<gint32, std::string>> events;
      gint32 id = 0;
      const gchar* name = nullptr;
      GVariant* payload = nullptr;
      guint32 timestamp = 0;
      GVariantBuilder errors;
      g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
      while (g_variant_iter_next(it, "(i&svu)", &id, &name, &payload, &timestamp)) {
        // Reports unknown ids to the host. They still join the list, where event() ignores them.
        if (id != 0 && s->entry(id) == nullptr) g_variant_builder_add(&errors, "i", id);
        events.emplace_back(id, name);
        // "v" hands out a new reference on each round, while "&s" only lends the name.
        g_variant_unref(payload);
      }
      g_variant_iter_free(it);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
      for (const auto& [event_id, event_name] : events) s->event(event_id, event_name);
    } else if (m == "AboutToShow") {
      // The menu is fixed, so a host never has to fetch it again before showing it.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else if (m == "AboutToShowGroup") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                                                      g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    } else {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }
  } catch (...) {
    log::error(kTarget, "tray: a menu request failed");
  }
}

GVariant* on_menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                           gpointer) {
  const std::string_view n = name;
  if (n == "Version") return g_variant_new_uint32(3);
  if (n == "TextDirection") return g_variant_new_string("ltr");
  if (n == "Status") return g_variant_new_string("normal");
  // IconThemePath, the one declared property left, as an empty list.
  return g_variant_new_strv(nullptr, 0);
}

// The third slot, the property setter, stays empty as both interfaces declare read-only
// properties.
const GDBusInterfaceVTable kItemVTable = {on_item_call, on_item_property, nullptr, {}};
const GDBusInterfaceVTable kMenuVTable = {on_menu_call, on_menu_property, nullptr, {}};

// Runs at the start if a watcher is already there, and again each time the name gets a new owner.
void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  auto* s = static_cast<State*>(data);
  s->watcher_seen = true;
  s->register_with_watcher();
}

// Also runs at the start when nobody owns the name, which is the case where watcher_seen is still
// false.
void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
  auto* s = static_cast<State*>(data);
  if (s->watcher_seen) {
    log::warn(kTarget, "tray: the StatusNotifierWatcher went away; the icon registers again when one starts");
  } else {
    log::warn(kTarget, "tray: no StatusNotifierWatcher on the session bus; the icon shows once one starts");
  }
  s->watcher_seen = false;
}

// Returns null after logging, and the item then lives on without a bus.
GDBusConnection* connect_session_bus() {
  auto bus = platform::linux_dbus::connect_session_bus();
  if (bus) return *bus;
  log::warn(kTarget, "tray: {}; the tray icon is not shown", bus.error());
  return nullptr;
}

// Waits for the bus's answer, so the name is owned before any watcher is told of it. False means
// the icon must not be registered.
bool own_name(GDBusConnection* bus, const std::string& name) {
  GError* error = nullptr;
  // 4: DBUS_NAME_FLAG_DO_NOT_QUEUE; the answer 1 is "primary owner".
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", name.c_str(), 4u), G_VARIANT_TYPE("(u)"),
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (reply == nullptr) {
    log::warn(kTarget, "tray: the bus name {} cannot be had: {}", name, error->message);
    g_error_free(error);
    return false;
  }
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  if (answer != 1) log::warn(kTarget, "tray: the bus name {} belongs to another program", name);
  return answer == 1;
}

}  // namespace

StatusNotifierItem::StatusNotifierItem(const TrayIconSpec& spec, Clicked clicked) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.spec = spec;
  // Clicks leave through `clicked`; a copy of the spec's handler kept here would hold on to
  // whatever it captured.
  s.spec.on_menu_event = nullptr;
  s.clicked = std::move(clicked);
  s.image = spec.image;
  s.bus = connect_session_bus();
  // The item stays usable without a bus: bus_name() is empty and set_image only stores the
  // picture.
  if (s.bus == nullptr) return;
  s.item_info = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  s.menu_info = g_dbus_node_info_new_for_xml(kMenuXml, nullptr);
  GError* error = nullptr;
  s.item_object = g_dbus_connection_register_object(s.bus, kItemPath, s.item_info->interfaces[0], &kItemVTable, &s,
                                                    nullptr, &error);
  // Skipped after a failure, because `error` is already set and GLib wants it empty for the next
  // call.
  if (s.item_object != 0) {
    s.menu_object = g_dbus_connection_register_object(s.bus, kMenuPath, s.menu_info->interfaces[0], &kMenuVTable, &s,
                                                      nullptr, &error);
  }
  if (s.item_object == 0 || s.menu_object == 0) {
    log::warn(kTarget, "tray: the icon cannot be offered on the bus: {}", error != nullptr ? error->message : "?");
    if (error != nullptr) g_error_free(error);
    return;
  }
  // For process 4242 the first icon is org.kde.StatusNotifierItem-4242-1 and the second ends in
  // -2.
  const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(next_icon++);
  if (!own_name(s.bus, name)) return;
  s.bus_name = name;
  // Comes last: the callback sends bus_name to the watcher, which may read both objects at once,
  // so they and the name must be in place.
  s.watch = g_bus_watch_name_on_connection(s.bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
                                           on_watcher_vanished, &s, nullptr);
}

// Defaulted here, where State is complete, as the unique_ptr needs that to delete it.
StatusNotifierItem::~StatusNotifierItem() = default;

const std::string& StatusNotifierItem::bus_name() const { return state_->bus_name; }

void StatusNotifierItem::set_image(const std::optional<Image>& image) {
  // Stored before the signal goes out, because a host answers it by reading IconPixmap again.
  state_->image = image;
  if (state_->bus == nullptr || state_->item_object == 0) return;
  // NewIcon carries no picture; it only tells hosts that the old one is out of date. No
  // destination is named, so it goes to whoever listens.
  g_dbus_connection_emit_signal(state_->bus, nullptr, kItemPath, kItemInterface, "NewIcon", nullptr, nullptr);
}

}  // namespace quorvantel::shell::linux_gtk
