// The real program's tray, black box: on a private session bus with a watcher of the test's own,
// it registers its icon with the menu, registers again after the watcher restarts, and ends
// with 0 after the persister's drain when "Quit" is clicked over D-Bus.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>

#include "support/linux/sni_watcher.hpp"
#include "support/linux/spawn.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel {
namespace {

using namespace std::chrono_literals;
using testing::call;
using testing::pump_until;
using testing::TestWatcher;

// The bus comes up before anything else, because g_test_dbus_up puts its address into this
// process's environment, where start() picks it up for the child. On the way out the child goes
// first and the bus after it.
struct ProductTray : ::testing::Test {
  ProductTray() {
    bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
  }
  ~ProductTray() override {
    // A pid of 0 means that no child was started or that the test has already reaped it. WNOHANG
    // returns 0 while the child still runs; only then is it killed, and the second wait reaps it
    // so that no zombie is left.
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    g_test_dbus_stop(bus);
    g_object_unref(bus);
  }

  void start() {
    // The child's home, data, state, config and runtime directories all lie in the temporary
    // directory, so a run neither reads nor changes the user's own settings.
    std::vector<std::string> env = {"HOME=" + (dir / "home").string(),
                                    "XDG_DATA_HOME=" + (dir / "data").string(),
                                    "XDG_STATE_HOME=" + (dir / "state").string(),
                                    "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                    "XDG_RUNTIME_DIR=" + (dir / "run").string(),
                                    "TMPDIR=" + (dir / "tmp").string(),
                                    "PATH=/usr/bin:/bin",
                                    std::string("DBUS_SESSION_BUS_ADDRESS=") + g_getenv("DBUS_SESSION_BUS_ADDRESS")};
    std::filesystem::create_directories(dir / "tmp");
    std::filesystem::create_directories(dir / "run");
    pid = testing::spawn_with_env(QV_EXECUTABLE, std::move(env));
    // A fatal failure here leaves start() only; the calling test goes on to its next line.
    ASSERT_NE(pid, 0);
  }

  // A log that does not exist yet reads as an empty string.
  std::string log_text() const {
    std::ifstream in(dir / "state/com.quorvantel.desktop/logs/quorvantel.log");
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The menu's entries as "label" or "-", in order.
  std::vector<std::string> menu(GDBusConnection* c, const std::string& name) {
    std::vector<std::string> out;
    // Asks for the whole tree: parent 0 is the root, depth -1 sets no limit, and an empty name
    // list means all properties. In the reply, child 1 is the root item, whose own child 2 is the
    // array of entries, each boxed in a variant.
    GVariant* layout = call(c, name, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                            g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (layout == nullptr) return out;
    GVariant* root = g_variant_get_child_value(layout, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      GVariant* props = g_variant_get_child_value(child, 1);
      const gchar* label = nullptr;
      // The label is borrowed from props, so it has to be copied into the vector before props is
      // released. An entry without a label, such as a separator, becomes "-".
      out.emplace_back(g_variant_lookup(props, "label", "&s", &label) ? label : "-");
      g_variant_unref(props);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(layout);
    return out;
  }

  GTestDBus* bus = nullptr;
  quorvantel::testing::TempDir dir;
  pid_t pid = 0;
};

TEST_F(ProductTray, RegistersItsMenuAgainAfterAWatcherRestartAndQuitsCleanly) {
  TestWatcher watcher;
  watcher.start();
  start();
  ASSERT_TRUE(pump_until([&] { return !watcher.registered.empty(); }));
  // What the item registers serves as the bus name for the calls below, so it must be read before
  // the first watcher stops.
  const std::string name = watcher.registered[0];
  EXPECT_EQ(menu(watcher.bus(), name),
            (std::vector<std::string>{"Open Settings", "Show Dock", "Hide Dock", "-", "Pause", "Quit"}));
  GVariant* id = call(watcher.bus(), name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Id"));
  ASSERT_NE(id, nullptr);
  GVariant* boxed = g_variant_get_child_value(id, 0);
  GVariant* value = g_variant_get_variant(boxed);
  EXPECT_STREQ(g_variant_get_string(value, nullptr), "quorvantel-tray");
  g_variant_unref(value);
  g_variant_unref(boxed);
  g_variant_unref(id);

  // The first watcher has to be gone before the second starts, or there would be no restart for
  // the program to notice.
  watcher.stop();
  TestWatcher restarted;
  restarted.start();
  ASSERT_TRUE(pump_until([&] { return !restarted.registered.empty(); }));
  // The same name shows that the running program registered again, not a new one in its place.
  EXPECT_EQ(restarted.registered[0], name);

  // "Quit" is the sixth entry.
  GVariant* r = call(restarted.bus(), name, "/MenuBar", "com.canonical.dbusmenu", "Event",
                     g_variant_new("(isvu)", 6, "clicked", g_variant_new_int32(0), 0u));
  // A missing reply is no failure, since the click ends the program; the exit status below
  // decides.
  if (r != nullptr) g_variant_unref(r);
  int status = -1;
  // Polled without blocking, so that the timeout of pump_until still applies if the program never
  // ends.
  ASSERT_TRUE(pump_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
  // The child is reaped, so the destructor must not wait for or kill this number again.
  pid = 0;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Read only after the exit, when the program can add nothing more.
  const std::string log = log_text();
  const auto click = log.find("tray: on_menu_event id=\"quit\"");
  const auto drained = log.find("persister: drained pending writes on exit");
  ASSERT_NE(click, std::string::npos) << log;
  ASSERT_NE(drained, std::string::npos) << log;
  // Both are offsets into one log, so the smaller was written first: the click led to the drain.
  EXPECT_LT(click, drained);
}

}  // namespace
}  // namespace quorvantel
