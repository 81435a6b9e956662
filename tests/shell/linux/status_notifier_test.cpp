/*
 * Puts a tray item on a private session bus and talks to it as a desktop panel would: it reads the
 * properties, walks the menu, sends clicks and waits for the icon signal. A test watcher on the
 * same bus records registrations. Those arrive asynchronously, so the tests pump the main loop
 * until a condition holds instead of checking at once. The last test takes the bus away and checks
 * the warnings logged.
 */
#include "shell/linux/status_notifier.hpp"

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "log/log.hpp"
#include "support/linux/sni_watcher.hpp"

namespace quorvantel::shell::linux_gtk {
namespace {

using ::testing::ElementsAre;
using testing::call;
using testing::pump_until;
using testing::TestWatcher;

struct StatusNotifier : ::testing::Test {
  StatusNotifier() {
    bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    // Bringing the bus up also sets DBUS_SESSION_BUS_ADDRESS, which is how an item created later
    // in the test finds this bus and not the user's own.
    g_test_dbus_up(bus);
  }
  ~StatusNotifier() override {
    // Unlike g_test_dbus_down, this does not wait for the shared GDBusConnection to be released,
    // so a reference still held elsewhere cannot stall the teardown.
    g_test_dbus_stop(bus);
    g_object_unref(bus);
  }

  static TrayIconSpec spec() {
    TrayIconSpec s;
    s.id = "quorvantel-tray";
    s.tooltip = "Quorvantel";
    // Half-transparent red, then opaque blue.
    s.image = Image{2, 1, {255, 0, 0, 128, 0, 0, 255, 255}};
    // Dereferencing the result needs a valid id and label, which these constants are. The entry is
    // disabled before it is copied into the menu below.
    auto off = *make_menu_item("off", "Off");
    off.enabled = false;
    s.menu = *make_menu({*make_menu_item("open", "Open"), MenuSeparator{}, *make_menu_item("quit", "Quit"), off});
    return s;
  }
  bool has_warning(const log::Capture& capture, std::string_view text) const {
    for (const auto& r : capture.records())
      if (r.level == log::Level::warn && r.message == text) return true;
    return false;
  }

  GTestDBus* bus = nullptr;
  std::vector<std::string> clicks;
  // The handler captures the fixture, which outlives every item because items are locals of the
  // test body.
  StatusNotifierItem::Clicked on_click = [this](const std::string& id) { clicks.push_back(id); };
};

// Reads only the first entry of an a(iiay) array. With no entry it returns an empty string and
// leaves w and h untouched.
std::string pixmap_bytes(GVariant* pixmaps, int* w, int* h) {
  GVariantIter it;
  g_variant_iter_init(&it, pixmaps);
  GVariant* bytes = nullptr;
  std::string out;
  if (g_variant_iter_next(&it, "(ii@ay)", w, h, &bytes)) {
    gsize n = 0;
    // The pointer belongs to the variant, so the bytes are copied into out before the reference is
    // dropped.
    const auto* p = static_cast<const char*>(g_variant_get_fixed_array(bytes, &n, 1));
    out.assign(p, n);
    g_variant_unref(bytes);
  }
  return out;
}

TEST_F(StatusNotifier, RegistersAndServesItsPropertiesMenuAndClicks) {
  TestWatcher watcher;
  watcher.start();
  StatusNotifierItem item(spec(), on_click);
  ASSERT_FALSE(item.bus_name().empty());
  EXPECT_TRUE(item.bus_name().starts_with("org.kde.StatusNotifierItem-"));
  // The watcher learns of the item through a bus call, so the main loop has to turn before the
  // name can show up.
  ASSERT_TRUE(pump_until([&] { return !watcher.registered.empty(); }));
  EXPECT_THAT(watcher.registered, ElementsAre(item.bus_name()));

  GVariant* all = call(watcher.bus(), item.bus_name(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                       "GetAll", g_variant_new("(s)", "org.kde.StatusNotifierItem"));
  ASSERT_NE(all, nullptr);
  // The GetAll reply is a tuple holding one dictionary, hence child 0.
  GVariant* props = g_variant_get_child_value(all, 0);
  auto text = [&](const char* key) {
    GVariant* v = g_variant_lookup_value(props, key, G_VARIANT_TYPE_STRING);
    // A property that is absent or not a string reads as <missing>, so the comparison fails with a
    // readable value and no null reaches std::string.
    std::string s = v != nullptr ? g_variant_get_string(v, nullptr) : "<missing>";
    if (v != nullptr) g_variant_unref(v);
    return s;
  };
  EXPECT_EQ(text("Id"), "quorvantel-tray");
  EXPECT_EQ(text("Title"), "Quorvantel");
  EXPECT_EQ(text("Status"), "Active");
  EXPECT_EQ(text("Category"), "ApplicationStatus");
  GVariant* is_menu = g_variant_lookup_value(props, "ItemIsMenu", G_VARIANT_TYPE_BOOLEAN);
  ASSERT_NE(is_menu, nullptr);
  EXPECT_TRUE(g_variant_get_boolean(is_menu));
  g_variant_unref(is_menu);
  GVariant* menu = g_variant_lookup_value(props, "Menu", G_VARIANT_TYPE_OBJECT_PATH);
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(g_variant_get_string(menu, nullptr), "/MenuBar");
  g_variant_unref(menu);
  GVariant* tip = g_variant_lookup_value(props, "ToolTip", G_VARIANT_TYPE("(sa(iiay)ss)"));
  ASSERT_NE(tip, nullptr);
  const gchar* tip_title = nullptr;
  // Child 2 of the tooltip is its title, after the icon name and the icon pixmaps. The &s format
  // borrows the string from tip, so it is compared before tip is released.
  g_variant_get_child(tip, 2, "&s", &tip_title);
  EXPECT_STREQ(tip_title, "Quorvantel");
  g_variant_unref(tip);
  // The first source pixel, 255 0 0 128, must arrive as 80 ff 00 00: alpha moves to the front and
  // red keeps its full value. The expected string is given a length because it contains zero
  // bytes.
  GVariant* pixmaps = g_variant_lookup_value(props, "IconPixmap", G_VARIANT_TYPE("a(iiay)"));
  ASSERT_NE(pixmaps, nullptr);
  int w = 0, h = 0;
  // ARGB in network order, alpha not premultiplied.
  EXPECT_EQ(pixmap_bytes(pixmaps, &w, &h), std::string("\x80\xff\x00\x00\xff\x00\x00\xff", 8));
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  g_variant_unref(pixmaps);
  g_variant_unref(props);
  g_variant_unref(all);

  // Parent 0 is the root, depth -1 asks for the whole tree, and the empty name list asks for all
  // properties.
  GVariant* layout = call(watcher.bus(), item.bus_name(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                          g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_NE(layout, nullptr);
  // Child 0 of the reply is the layout revision, so the root node is child 1. Within a node, child
  // 2 is the list of children.
  GVariant* root = g_variant_get_child_value(layout, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  std::vector<std::string> entries;
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    // Children travel as an array of variants, so each one is unwrapped before its id and
    // properties can be read. Both layers are owned references and are released at the end of the
    // pass.
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* p = nullptr;
    g_variant_get_child(child, 0, "i", &id);
    p = g_variant_get_child_value(child, 1);
    const gchar* label = nullptr;
    const gchar* type = nullptr;
    // A lookup that finds nothing leaves the variable alone, so an entry without the property
    // counts as enabled.
    gboolean enabled = TRUE;
    std::string line = std::to_string(id);
    if (g_variant_lookup(p, "label", "&s", &label)) line += std::string(" ") + label;
    if (g_variant_lookup(p, "type", "&s", &type)) line += std::string(" ") + type;
    if (g_variant_lookup(p, "enabled", "b", &enabled) && !enabled) line += " disabled";
    entries.push_back(line);
    g_variant_unref(p);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  // Ids follow the position in the menu from 1 and the separator uses one up, which is why Quit is
  // 3.
  EXPECT_THAT(entries, ElementsAre("1 Open", "2 separator", "3 Quit", "4 Off disabled"));
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(layout);

  // Only "clicked" on an enabled item reaches the handler.
  for (auto [id, event] : std::vector<std::pair<int, const char*>>{
           {3, "clicked"}, {3, "hovered"}, {2, "clicked"}, {4, "clicked"}, {9, "clicked"}, {1, "clicked"}}) {
    GVariant* r = call(watcher.bus(), item.bus_name(), "/MenuBar", "com.canonical.dbusmenu", "Event",
                       g_variant_new("(isvu)", id, event, g_variant_new_int32(0), 0u));
    // The reply may be null and is not asserted, since what counts is which events reached the
    // handler.
    if (r != nullptr) g_variant_unref(r);
  }
  // Of the six events, one is a hover, 2 is the separator, 4 is disabled and 9 does not exist.
  // That leaves 3 and then 1, in the order sent.
  EXPECT_THAT(clicks, ElementsAre("quit", "open"));

  // A new image is announced and served.
  bool announced = false;
  const guint sub = g_dbus_connection_signal_subscribe(
      watcher.bus(), item.bus_name().c_str(), "org.kde.StatusNotifierItem", "NewIcon", "/StatusNotifierItem", nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data) {
        *static_cast<bool*>(data) = true;
      },
      &announced, nullptr);
  // The subscription is in place once a round trip has passed.
  if (GVariant* r = call(watcher.bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetId", nullptr))
    g_variant_unref(r);
  item.set_image(Image{1, 1, {1, 2, 3, 4}});
  EXPECT_TRUE(pump_until([&] { return announced; }));
  // The callback writes through a pointer to the local flag, so the subscription ends before the
  // flag goes out of scope.
  g_dbus_connection_signal_unsubscribe(watcher.bus(), sub);
  GVariant* one = call(watcher.bus(), item.bus_name(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                       g_variant_new("(ss)", "org.kde.StatusNotifierItem", "IconPixmap"));
  ASSERT_NE(one, nullptr);
  // Get wraps its value in a variant inside a tuple, so it takes two steps to reach the array.
  GVariant* boxed = g_variant_get_child_value(one, 0);
  GVariant* value = g_variant_get_variant(boxed);
  EXPECT_EQ(pixmap_bytes(value, &w, &h), std::string("\x04\x01\x02\x03", 4));
  g_variant_unref(value);
  g_variant_unref(boxed);
  g_variant_unref(one);
}

TEST_F(StatusNotifier, RegistersAgainWithEveryWatcherThatAppears) {
  log::Capture capture;
  StatusNotifierItem item(spec(), on_click);  // before any watcher
  // Waiting for this warning makes sure the item has noticed the missing watcher before one
  // starts, so the registration below is a response to its appearance.
  ASSERT_TRUE(pump_until([&] {
    return has_warning(capture, "tray: no StatusNotifierWatcher on the session bus; the icon shows once one starts");
  }));
  TestWatcher late;
  late.start();
  ASSERT_TRUE(pump_until([&] { return late.registered.size() == 1; }));
  late.stop();
  // The loss has to be seen before the next watcher starts, or the test would not prove that the
  // item handles a gap between the two.
  ASSERT_TRUE(pump_until([&] {
    return has_warning(capture, "tray: the StatusNotifierWatcher went away; the icon registers again when one starts");
  }));
  TestWatcher restarted;
  restarted.start();
  ASSERT_TRUE(pump_until([&] { return restarted.registered.size() == 1; }));
  // The item keeps its bus name through the change of watcher.
  EXPECT_EQ(restarted.registered[0], item.bus_name());
}

TEST_F(StatusNotifier, WithoutABusTheIconStaysUnseenAndSaysWhy) {
  struct Row {
    const char* address;
    const char* warning;
  };
  const std::vector<Row> rows = {
      {nullptr, "tray: no session bus address in the environment; the tray icon is not shown"},
      {"", "tray: no session bus address in the environment; the tray icon is not shown"},
      {"autolaunch:", "tray: the session bus address asks for a bus to be started; the tray icon is not shown"},
  };
  // The address is changed before each item is built, and the item must have given up with its
  // warning by the time its constructor returns. Unset and empty share one warning, while
  // autolaunch: gets its own because it would start a bus.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.address == nullptr ? "unset" : row.address);
    if (row.address == nullptr) {
      g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
    } else {
      g_setenv("DBUS_SESSION_BUS_ADDRESS", row.address, TRUE);
    }
    log::Capture capture;
    StatusNotifierItem item(spec(), on_click);
    EXPECT_TRUE(item.bus_name().empty());
    EXPECT_TRUE(has_warning(capture, row.warning));
    // An item without a bus must still accept a new image, here none at all, and return normally.
    item.set_image(std::nullopt);
  }
  // This address is well formed but nothing listens there, so the attempt to connect fails. Only
  // the start of the warning is compared, as the bracket holds the reason for the failure.
  g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvantel-test-bus", TRUE);
  log::Capture capture;
  StatusNotifierItem item(spec(), on_click);
  EXPECT_TRUE(item.bus_name().empty());
  bool said = false;
  for (const auto& r : capture.records())
    said = said || (r.level == log::Level::warn && r.message.starts_with("tray: the session bus cannot be reached ("));
  EXPECT_TRUE(said);
}

}  // namespace
}  // namespace quorvantel::shell::linux_gtk
