// The theme reader against a fake desktop portal on a private session bus, and against GTK's
// settings on a private X display. These tests run only under dbus-run-session (the ctest
// entries "theme_portal" and "theme_toolkit"), never on a real desktop bus.

#include "platform/theme.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_dock_window.hpp"
#include "log/log.hpp"
#include "modules/native_dock/dock_controller.hpp"
#include "shell/linux/gtk_init.hpp"
#include "support/job_fixture.hpp"
#include "support/linux/main_context.hpp"
#include "support/linux/xvfb.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel::platform {
namespace {

constexpr const char* kXml = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface>
</node>)";

// Only the exact value "1" counts. FakePortal claims the desktop portal's own well-known name, so
// the fixtures ask here before anything touches the bus.
bool on_private_bus() {
  const char* flag = std::getenv("QV_PRIVATE_SESSION_BUS");
  return flag != nullptr && std::string(flag) == "1";
}

// Opens a connection of its own instead of the process-wide one g_bus_get_sync shares, so the fake
// can close it without cutting off other users of the bus. The MESSAGE_BUS_CONNECTION flag makes
// GDBus register with the bus daemon, without which no name could be owned. The caller owns the
// result; on failure it is null and the error text is dropped.
GDBusConnection* connect_bus() {
  GError* error = nullptr;
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(
      g_getenv("DBUS_SESSION_BUS_ADDRESS"),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (c == nullptr) g_error_free(error);
  return c;
}

// Whether anyone owns the portal's name on the bus.
bool portal_owned(GDBusConnection* c) {
  // Asks the bus daemon itself, so the answer doesn't depend on a portal responding. A failed call
  // or one that exceeds 1000 ms leaves reply null and reads as "not owned".
  GVariant* reply = g_dbus_connection_call_sync(c, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", "org.freedesktop.portal.Desktop"),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  return owned;
}

// The portal's Settings interface with values the test sets, on a thread of its own.
class FakePortal {
 public:
  // Unset makes lookup return null, which the caller sees as a NotFound error; that differs from
  // 0, a portal that answers "no preference". Read on the portal's thread when a call comes in, so
  // a test sets it before it asks the reader.
  std::optional<guint32> color_scheme;
  std::optional<std::tuple<double, double, double>> accent;
  bool read_one = true;  // false: an older portal with Read only

  // Returns only once run() has got the name or failed, so the first question a test asks can't
  // arrive before the portal is there. Callers check ok() next.
  FakePortal() {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return state_ != 0; });
  }

  ~FakePortal() {
    // Queued as a source on the portal's context, not called directly: a g_main_loop_quit that
    // came before g_main_loop_run would be lost, while a queued one waits for the loop to start.
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    // Wait until the bus has let the name go, so the next test starts clean.
    GDBusConnection* c = connect_bus();
    // Polls on a fresh connection, since the fake's own is closed by now. After two seconds it
    // gives up without failing the test.
    if (c != nullptr) quorvantel::testing::eventually([&] { return !portal_owned(c); }, std::chrono::seconds(2));
    if (c != nullptr) g_object_unref(c);
  }

  // Needs no lock: the constructor has waited for state_ to leave 0, and signal_ready never
  // replaces a value other than 0.
  bool ok() const { return state_ == 1; }

  // Broadcasts to every subscriber, as no destination is given. A floating value is consumed by
  // the "v" in the tuple, so callers pass a fresh g_variant_new result and don't free it. Needs a
  // portal whose ok() is true, because connection_ may be null otherwise.
  void emit_changed(const char* ns, const char* key, GVariant* value) {
    g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Settings", "SettingChanged",
                                  g_variant_new("(ssv)", ns, key, value), nullptr);
    // Pushes the signal out before returning. That says nothing about when a subscriber handles
    // it, so the tests wait or repeat.
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }

 private:
  // Returns a new floating variant that on_call hands over to its reply, or null for a key that is
  // unset or unknown.
  GVariant* lookup(const std::string& ns, const std::string& key) {
    if (ns != "org.freedesktop.appearance") return nullptr;
    if (key == "color-scheme" && color_scheme) return g_variant_new_uint32(*color_scheme);
    if (key == "accent-color" && accent) {
      auto [r, g, b] = *accent;
      return g_variant_new("(ddd)", r, g, b);
    }
    return nullptr;
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakePortal*>(data);
    const gchar* ns = nullptr;
    const gchar* key = nullptr;
    // "&s" borrows the strings from parameters, so ns and key are valid only during this call and
    // are not freed.
    g_variant_get(parameters, "(&s&s)", &ns, &key);
    const bool one = std::string(method) == "ReadOne";
    // Answers as a portal that lacks the method would, which obliges the reader to fall back to
    // Read.
    if (one && !self->read_one) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "no ReadOne");
      return;
    }
    GVariant* value = self->lookup(ns, key);
    if (value == nullptr) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "not set");
      return;
    }
    // Read wraps the value in one more variant.
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(v)", one ? value : g_variant_new_variant(value)));
  }

  // Body of the portal's thread. GDBus delivers method calls and name callbacks to the context
  // that was thread-default at registration, so the push has to come before both registrations;
  // otherwise they would go to the global context, which this thread doesn't run.
  void run() {
    g_main_context_push_thread_default(context_);
    connection_ = connect_bus();
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    guint object = 0;
    guint name = 0;
    if (connection_ != nullptr && node != nullptr) {
      // The object is registered before the name is requested, so whoever sees the name owned also
      // finds the Settings interface behind it.
      object = g_dbus_connection_register_object(connection_, "/org/freedesktop/portal/desktop", node->interfaces[0],
                                                 &vtable, this, nullptr, nullptr);
      // The first callback reports the name acquired, the second that it was refused or lost. Both
      // run from loop_, so the constructor stays blocked until the loop below is turning.
      name = g_bus_own_name_on_connection(
          connection_, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
          [](GDBusConnection*, const gchar*, gpointer data) { static_cast<FakePortal*>(data)->signal_ready(1); },
          [](GDBusConnection*, const gchar*, gpointer data) { static_cast<FakePortal*>(data)->signal_ready(2); }, this,
          nullptr);
    } else {
      // Releases the constructor with a failure. The loop still runs afterwards, so the destructor
      // can stop and join the thread the same way in both cases.
      signal_ready(2);
    }
    g_main_loop_run(loop_);
    // Taken down in reverse: the name goes first so that no new client is drawn here, then the
    // object, and last the connection both depend on.
    if (name != 0) g_bus_unown_name(name);
    if (object != 0) g_dbus_connection_unregister_object(connection_, object);
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (connection_ != nullptr) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    // Dispatches what the teardown left queued while the context is still this thread's default
    // and the object still exists.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
  }

  void signal_ready(int state) {
    // The first result stands: a name lost after it was acquired doesn't turn 1 into 2.
    std::lock_guard lock(mutex_);
    if (state_ == 0) state_ = state;
    ready_.notify_all();
  }

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  // Written by run() before signal_ready; the constructor's wait on mutex_ makes it visible to the
  // test's thread, which uses it in emit_changed.
  GDBusConnection* connection_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  int state_ = 0;  // 1 name acquired, 2 failed
};

class SystemThemePortal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!on_private_bus()) GTEST_SKIP() << "runs under dbus-run-session only (ctest theme_portal)";
  }
};

TEST_F(SystemThemePortal, ColorSchemeValues) {
  struct Case {
    std::optional<guint32> scheme;
    bool read_one;
    bool dark;
  };
  // Scheme 1 is dark, 2 light and 0 no preference; 0 and an unset value both end as light here.
  // The last two rows refuse ReadOne, so the right answer also proves that the extra variant
  // around Read's value is unwrapped.
  const Case cases[] = {
      {1, true, true}, {2, true, false}, {0, true, false}, {std::nullopt, true, false}, {1, false, true}, {2, false, false},
  };
  for (const Case& c : cases) {
    // A new portal for each row: its destructor waits for the name to be released, so the next one
    // can acquire it.
    FakePortal portal;
    ASSERT_TRUE(portal.ok());
    portal.color_scheme = c.scheme;
    portal.read_one = c.read_one;
    EXPECT_EQ(system_uses_dark_theme(), c.dark) << c.scheme.value_or(99) << " read_one " << c.read_one;
  }
}

TEST_F(SystemThemePortal, AccentColour) {
  struct Case {
    std::optional<std::tuple<double, double, double>> accent;
    bool read_one;
    AccentColor expected;
  };
  // Components from 0 to 1 become bytes by rounding: 0.47 * 255 = 119.85 gives 120, 0.843 * 255 =
  // 214.965 gives 215, and 0.5 * 255 = 127.5 gives 128. Cutting off the fraction would give 119,
  // 214 and 127. One component out of range discards the whole colour, not just that component.
  const Case cases[] = {
      {std::tuple{0.0, 0.47, 0.843}, true, {0, 120, 215}},
      {std::tuple{1.0, 0.5, 0.0}, false, {255, 128, 0}},
      {std::tuple{1.2, 0.5, 0.0}, true, kFallbackAccent},  // out of range: unset
      {std::tuple{-0.1, 0.5, 0.0}, true, kFallbackAccent},
      {std::nullopt, true, kFallbackAccent},
  };
  for (const Case& c : cases) {
    FakePortal portal;
    ASSERT_TRUE(portal.ok());
    portal.accent = c.accent;
    portal.read_one = c.read_one;
    const AccentColor got = system_accent_color();
    EXPECT_EQ(got, c.expected) << int{got.red} << "," << int{got.green} << "," << int{got.blue};
  }
}

TEST_F(SystemThemePortal, SettingChangedReachesTheWatcher) {
  FakePortal portal;
  ASSERT_TRUE(portal.ok());
  std::mutex mutex;
  std::condition_variable changed;
  int calls = 0;
  auto subscription = watch_system_theme([&] {
    std::lock_guard lock(mutex);
    ++calls;
    changed.notify_all();
  });
  // Give the watcher's thread time to subscribe, then repeat the signal until it is heard.
  std::unique_lock lock(mutex);
  // At most 50 rounds of 100 ms, so about five seconds before the test fails. The mutex is
  // released while emitting so that the callback can take it; the wait then ends as soon as calls
  // moves.
  for (int i = 0; i < 50 && calls == 0; ++i) {
    lock.unlock();
    portal.emit_changed("org.freedesktop.other", "color-scheme", g_variant_new_uint32(1));  // not ours: ignored
    portal.emit_changed("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(1));
    lock.lock();
    changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return calls > 0; });
  }
  EXPECT_GT(calls, 0);
  const int heard = calls;
  // Released before the subscription ends, so a callback already waiting for the mutex can finish.
  lock.unlock();
  subscription = ThemeSubscription{};  // stops watching
  portal.emit_changed("org.freedesktop.appearance", "accent-color", g_variant_new("(ddd)", 0.1, 0.2, 0.3));
  // Nothing signals that a call did not come, so the test allows 200 ms for a wrong one to show
  // up.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::lock_guard after(mutex);
  EXPECT_EQ(calls, heard);
}

TEST_F(SystemThemePortal, NoPortalGivesLightAndOneLogLine) {
  log::Capture capture;
  EXPECT_FALSE(system_uses_dark_theme());
  EXPECT_EQ(system_accent_color(), kFallbackAccent);
  EXPECT_FALSE(system_uses_dark_theme());
  int lines = 0;
  // Each comparison adds 1 or 0, so lines counts the matching records. Three questions were asked
  // above, and the message may appear for only one of them.
  for (const auto& r : capture.records()) lines += r.message == "theme: no desktop portal; using the light scheme";
  EXPECT_EQ(lines, 1);
}

// GTK starts once a process, so the toolkit's cases share one process of their own.
class SystemThemeToolkit : public ::testing::Test {
 protected:
  // Both variables must be "1". With the bus flag alone the portal tests run and these are
  // skipped.
  void SetUp() override {
    const char* flag = std::getenv("QV_TOOLKIT_THEME");
    if (!on_private_bus() || flag == nullptr || std::string(flag) != "1")
      GTEST_SKIP() << "runs under dbus-run-session only (ctest theme_toolkit)";
  }
};

// Asks the reader away from the main thread, where GTK's settings live. The join comes before the
// return, so the plain bool is written by then.
bool dark_seen_from_another_thread() {
  bool dark = false;
  std::thread([&] { dark = system_uses_dark_theme(); }).join();
  return dark;
}

// Has to be the first test in the process that starts GTK: it expects light beforehand, and
// settings.ini is read when GTK creates its settings.
TEST_F(SystemThemeToolkit, SettingsDecideWhenThePortalHasNoPreference) {
  quorvantel::testing::TempDir config;
  testing::write(config / "gtk-3.0/settings.ini", "[Settings]\ngtk-application-prefer-dark-theme=true\n");
  // Set before GTK starts, because GLib looks up the user's config directory once and keeps it.
  setenv("XDG_CONFIG_HOME", config.str().c_str(), 1);
  ASSERT_FALSE(testing::PrivateDisplay::ensure().empty());

  // Before GTK runs nothing says dark.
  EXPECT_FALSE(system_uses_dark_theme());
  ASSERT_TRUE(shell::linux_gtk::init_gtk_on_main_thread());
  // No portal: the settings file's preference, read on this (main) thread, seen by others.
  EXPECT_TRUE(system_uses_dark_theme());
  EXPECT_TRUE(dark_seen_from_another_thread());

  // Later changes of the settings reach the reader.
  struct Case {
    gboolean prefer_dark;
    const char* theme;
    bool dark;
  };
  // Dark follows from the flag or from a theme name that ends in "-dark". "Darkness" and
  // "Adwaita-darker" contain the word elsewhere and stay light, so a plain substring search would
  // fail here.
  const Case cases[] = {
      {FALSE, "Adwaita", false},
      {FALSE, "Adwaita-dark", true},
      {TRUE, "Adwaita", true},
      {FALSE, "Darkness", false},
      {FALSE, "Adwaita-darker", false},
  };
  GtkSettings* settings = gtk_settings_get_default();
  for (const Case& c : cases) {
    g_object_set(settings, "gtk-application-prefer-dark-theme", c.prefer_dark, "gtk-theme-name", c.theme, nullptr);
    EXPECT_EQ(dark_seen_from_another_thread(), c.dark) << c.prefer_dark << " " << c.theme;
  }

  // The portal's own answer wins; only its "no preference" leaves the choice to the toolkit.
  g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  struct PortalCase {
    std::optional<guint32> scheme;
    bool dark;
  };
  // With the toolkit dark, scheme 2 giving light shows that the portal overrules it, while 0 and
  // unset giving dark show the fallback.
  const PortalCase portal_cases[] = {{2, false}, {1, true}, {0, true}, {std::nullopt, true}};
  for (const PortalCase& c : portal_cases) {
    FakePortal portal;
    ASSERT_TRUE(portal.ok());
    portal.color_scheme = c.scheme;
    EXPECT_EQ(system_uses_dark_theme(), c.dark) << c.scheme.value_or(99);
  }
}

// GTK's settings as a desktop without a portal changes them, from the light default on.
GtkSettings* toolkit_settings(bool dark) {
  // The display comes first because GTK opens it when it starts. Null means either step failed,
  // and callers assert on that.
  if (testing::PrivateDisplay::ensure().empty() || !shell::linux_gtk::init_gtk_on_main_thread()) return nullptr;
  GtkSettings* settings = gtk_settings_get_default();
  // Both properties are set explicitly: the settings object belongs to GTK and is shared by the
  // whole process, so values from an earlier test would otherwise remain.
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark, "gtk-theme-name", "Adwaita", nullptr);
  return settings;
}

TEST_F(SystemThemeToolkit, SettingsChangesReachTheWatcherWhenTheAnswerChanges) {
  GtkSettings* settings = toolkit_settings(false);
  ASSERT_NE(settings, nullptr);
  std::atomic<int> calls{0};
  auto subscription = watch_system_theme([&] { ++calls; });
  struct Case {
    gboolean prefer_dark;
    const char* theme;
    bool heard;
  };
  // Only a change of the combined answer is to be reported, not each change of a property. In the
  // last row the theme name changes but light stays light, so nothing may be heard.
  const Case cases[] = {
      {TRUE, "Adwaita", true},         // light to dark
      {TRUE, "Adwaita-dark", false},   // dark either way
      {FALSE, "Adwaita-dark", false},  // still dark by the name
      {FALSE, "Adwaita", true},        // back to light
      {FALSE, "HighContrast", false},
  };
  for (const Case& c : cases) {
    const int before = calls;
    // Property notifications are emitted inside g_object_set, after both values are stored, so the
    // callback must have run by the time it returns and no wait is needed.
    g_object_set(settings, "gtk-application-prefer-dark-theme", c.prefer_dark, "gtk-theme-name", c.theme, nullptr);
    EXPECT_EQ(calls > before, c.heard) << c.prefer_dark << " " << c.theme;
  }
  subscription = ThemeSubscription{};  // stops watching
  const int heard = calls;
  g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  EXPECT_EQ(calls, heard);
  // Leaves the shared settings light for the next test.
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
}

// The web views read only GtkSettings: the portal's answer is written there, the desktop's own
// value comes back when the portal has no preference, and the written value is never taken for
// the desktop's.
TEST_F(SystemThemeToolkit, ThePortalsAnswerIsWrittenWhereTheWebViewsLook) {
  GtkSettings* settings = toolkit_settings(false);
  ASSERT_NE(settings, nullptr);
  // Reads the property itself and not the theme reader, since this test is about what gets written
  // there.
  const auto prefer_dark = [&] {
    gboolean value = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &value, nullptr);
    return value != FALSE;
  };
  FakePortal portal;
  ASSERT_TRUE(portal.ok());
  // Each case turns the written value over; "desktop" is what the desktop's own settings say.
  struct Case {
    std::optional<guint32> scheme;
    bool desktop;
    bool written;
  };
  // The written value starts false and flips with each row. In the fourth, the desktop's false
  // must return although the portal's true was written last; in the final one, the desktop's true
  // must return although false was written last. Remembering a written value as the desktop's
  // would break both.
  const Case cases[] = {
      {1, false, true}, {2, false, false}, {1, false, true}, {0, false, false},
      {0, true, true},  {2, true, false},  {std::nullopt, true, true},
  };
  bool desktop = false;
  for (const Case& c : cases) {
    portal.color_scheme = c.scheme;
    // Touched only when the desktop's value changes. Setting it in every row would overwrite the
    // value under test.
    if (c.desktop != desktop) {
      desktop = c.desktop;
      g_object_set(settings, "gtk-application-prefer-dark-theme", desktop, nullptr);  // as XSETTINGS would
    }
    // Repeat the signal until the watcher has subscribed, and run this thread's loop, where
    // the value is written.
    bool seen = prefer_dark() == c.written;
    // Skipped if the value is already right; otherwise up to 50 rounds of 100 ms, each sending the
    // signal again and running the main context.
    for (int i = 0; i < 50 && !seen; ++i) {
      portal.emit_changed("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(c.scheme.value_or(0)));
      seen = quorvantel::testing::pump_until([&] { return prefer_dark() == c.written; }, std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(seen) << c.scheme.value_or(99) << " desktop " << c.desktop;
    // The reader still tells the portal's answer first, else the desktop's own.
    EXPECT_EQ(dark_seen_from_another_thread(), c.scheme == 1u || ((!c.scheme || *c.scheme == 0) && c.desktop))
        << c.scheme.value_or(99) << " desktop " << c.desktop;
  }
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
}

// Same guard as SystemThemeToolkit, on a different base: the dock controller also needs the state,
// app and stash used below.
class SystemThemeToolkitDock : public quorvantel::testing::JobFixture {
 protected:
  void SetUp() override {
    const char* flag = std::getenv("QV_TOOLKIT_THEME");
    if (!on_private_bus() || flag == nullptr || std::string(flag) != "1")
      GTEST_SKIP() << "runs under dbus-run-session only (ctest theme_toolkit)";
  }
};

// The dock repaints in the new scheme as it does for the portal's signal.
TEST_F(SystemThemeToolkitDock, ASettingsChangeRepaintsTheDock) {
  namespace dock = modules::native_dock;
  GtkSettings* settings = toolkit_settings(false);
  ASSERT_NE(settings, nullptr);
  auto p = *state->preferences->get();
  p.dropZone.hideBehavior = preferences::HideBehavior::peek;  // the pill is on screen from start-up
  state->preferences->replace(p);
  fakes::FakeDockWindow win;
  dock::NativeDockHandle handle;
  auto controller =
      dock::make_dock_controller(win, dock::DockServices{*app, stash, state->preferences, handle, true, nullptr});
  // Asserted because bytes() dereferences the frame.
  ASSERT_TRUE(win.port.last_frame);
  // Copies the pixels, so a frame kept for comparison doesn't change when the dock presents again.
  const auto bytes = [&] {
    const auto b = win.port.last_frame->bytes();
    return std::vector<std::uint8_t>(b.begin(), b.end());
  };
  const auto light = bytes();

  g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  const auto is_theme = [](const fakes::FakeDockWindow::Post& post) { return post.message == dock::WM_DOCK_THEME_CHANGED; };
  // The fake window records posts without delivering them, so the test passes the message to
  // on_message by hand. That keeps the two steps apart: the settings change posts once, and
  // handling the message presents once.
  ASSERT_EQ(std::ranges::count_if(win.posts, is_theme), 1);
  const auto presents = win.port.count(fakes::FakeDockPort::Call::Kind::present);
  controller->on_message(dock::WM_DOCK_THEME_CHANGED, 0, 0);
  EXPECT_EQ(win.port.count(fakes::FakeDockPort::Call::Kind::present), presents + 1);
  EXPECT_NE(bytes(), light);

  // Back to light: the first frame again.
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  // The recorded posts add up and are not cleared, so the second change makes two.
  ASSERT_EQ(std::ranges::count_if(win.posts, is_theme), 2);
  controller->on_message(dock::WM_DOCK_THEME_CHANGED, 0, 0);
  EXPECT_EQ(bytes(), light);
  // Ends the controller while the window and the handle it was given still exist.
  controller.reset();
}

}  // namespace
}  // namespace quorvantel::platform
