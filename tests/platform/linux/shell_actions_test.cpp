// The Linux shell actions against real desktop pieces in a sandbox: gio's default handlers
// with a mimeapps.list that points at a probe program, a FileManager1 peer on a private
// session bus, the GTK clipboard on a private X server read back by xclip in another
// process, and the trash under the sandbox's data folder. Only the ctest entry
// "shell_actions_desktop" runs them (under dbus-run-session, with the sandbox's folders set).

#include "platform/shell_actions.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/glib.hpp"
#include "support/linux/main_context.hpp"

// Passed on by spawn(), so children also see a DISPLAY that a test has set with setenv.
extern char** environ;

namespace quorvantel::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Null outside the ctest entry. SetUp tests for that before anything calls sandbox(), whose
// constructor needs a real path.
const char* sandbox_dir() { return std::getenv("QV_SHELL_SANDBOX"); }

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The probe program records each argument it is started with, one a line.
struct Sandbox {
  fs::path root, data, config, probe_out, probe_env, files;
  // Requires XDG_DATA_HOME and XDG_CONFIG_HOME to be set as well, since a path cannot be built
  // from a null pointer. The folders come first because the files written below go into them.
  Sandbox() : root(sandbox_dir()) {
    data = std::getenv("XDG_DATA_HOME");
    config = std::getenv("XDG_CONFIG_HOME");
    probe_out = root / "probe.out";
    probe_env = root / "probe.env";  // two of the probe's environment variables
    files = root / "files";
    fs::create_directories(data / "applications");
    fs::create_directories(config);
    fs::create_directories(files);
    fs::create_directories(root / "share");
    if (const char* home = std::getenv("HOME")) fs::create_directories(home);
    std::error_code ec;
    // Puts the system's MIME database under the sandbox's share folder. The error code takes the
    // case of a link that is already there, which would otherwise throw.
    fs::create_directory_symlink("/usr/share/mime", root / "share" / "mime", ec);
    const auto probe = root / "probe.sh";
    // The environment line is written before the argument line, so once probe_lines sees the
    // argument, probe.env is complete. The first file is overwritten and the second appended to.
    // "${QV_OWN-unset}" prints "unset" only for a variable that does not exist, not for an empty
    // one.
    std::ofstream(probe) << "#!/bin/sh\nprintf '%s %s\\n' \"${QV_OWN-unset}\" \"${QV_USERS-unset}\" > '"
                         << probe_env.string() << "'\nprintf '%s\\n' \"$1\" >> '" << probe_out.string() << "'\n";
    fs::permissions(probe, fs::perms::owner_all);
    // Claims folders as well as plain text, so that opening a folder also leaves a line in
    // probe.out.
    std::ofstream(data / "applications" / "qv-probe.desktop")
        << "[Desktop Entry]\nType=Application\nName=Probe\nExec=" << probe.string()
        << " %f\nMimeType=text/plain;inode/directory;\n";
    std::ofstream(config / "mimeapps.list")
        << "[Default Applications]\ntext/plain=qv-probe.desktop\ninode/directory=qv-probe.desktop\n";
  }
  // Handlers start on their own time, so this polls for up to 10 s and then returns what it has; a
  // caller's comparison then fails with the real lines. More lines than expected are returned too.
  std::vector<std::string> probe_lines(std::size_t expected) {
    std::vector<std::string> lines;
    quorvantel::testing::eventually(
        [&] {
          // Each poll reads the file from its start, so lines from the poll before would be
          // counted twice.
          lines.clear();
          std::ifstream in(probe_out);
          for (std::string line; std::getline(in, line);) lines.push_back(line);
          return lines.size() >= expected;
        },
        10s);
    return lines;
  }
};

// Built on first use and not at program start, so a skipped run never touches the missing folders.
// The tests share this one instance and its files.
Sandbox& sandbox() {
  static Sandbox s;
  return s;
}

class LinuxShellActions : public ::testing::Test {
 protected:
  void SetUp() override {
    if (sandbox_dir() == nullptr) GTEST_SKIP() << "runs only as the ctest entry shell_actions_desktop";
    // The probe appends, so lines from an earlier test would satisfy the next probe_lines call.
    fs::remove(sandbox().probe_out);
  }
  ShellActions& actions = system_shell_actions();
};

TEST_F(LinuxShellActions, OpenUsesTheDefaultHandlerAndFailsWithoutOne) {
  const auto text = sandbox().files / "note.txt";
  std::ofstream(text) << "plain words\n";
  ASSERT_TRUE(actions.open_path(text).has_value());
  EXPECT_EQ(sandbox().probe_lines(1), std::vector<std::string>{text.string()});

  const auto blob = sandbox().files / "blob";
  // The explicit length keeps the leading NUL. These bytes are not text, so the text/plain default
  // does not apply and the open must report an error.
  std::ofstream(blob, std::ios::binary) << std::string("\x00\x01\x02\xff\xfe", 5);
  const auto refused = actions.open_path(blob);
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(refused.error().empty());
}

TEST_F(LinuxShellActions, ProgramsOpenedGetTheUsersEnvironmentWithoutTheProcesssOwnSettings) {
  g_unsetenv("QV_OWN");
  g_setenv("QV_USERS", "theirs", TRUE);
  // QV_OWN has no value yet, so the process gets "ours" and the opened program must not see it.
  // QV_USERS already holds "theirs", which stays in force for both. The probe therefore writes
  // "unset theirs".
  set_own_environment("QV_OWN", "ours");
  set_own_environment("QV_USERS", "ours");
  EXPECT_STREQ(g_getenv("QV_OWN"), "ours");
  EXPECT_STREQ(g_getenv("QV_USERS"), "theirs");
  const auto text = sandbox().files / "env.txt";
  std::ofstream(text) << "plain words\n";
  ASSERT_TRUE(actions.open_path(text).has_value());
  // Also the wait for probe.env, which the script writes first.
  ASSERT_EQ(sandbox().probe_lines(1).size(), 1u);
  EXPECT_EQ(read_all(sandbox().probe_env), "unset theirs\n");
  g_unsetenv("QV_OWN");
  g_unsetenv("QV_USERS");
}

// A FileManager1 peer on the private bus, on a thread and main context of its own.
class FileManagerPeer {
 public:
  // Returns once the thread has asked for the name, or after 5 s. The predicate covers a thread
  // that finishes before the wait starts; the test then asserts owned().
  FileManagerPeer() {
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 5s, [&] { return owned_; });
  }
  // The loop must be told to quit before the join, as run() returns only after it ends.
  ~FileManagerPeer() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  bool owned() {
    std::lock_guard lock(mutex_);
    return owned_;
  }
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  static constexpr const char* kXml = R"(<node><interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface></node>)";

  void run() {
    GMainContext* context = g_main_context_new();
    // GDBus delivers calls to the context that is the thread's default when the object is
    // registered, so this has to come before the registration. Otherwise ShowItems would wait for
    // the main context, which this thread does not run.
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    // One static table can serve any peer because the instance arrives as the user data, not
    // through a capture.
    static const GDBusInterfaceVTable vtable{
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
           GDBusMethodInvocation* invocation, gpointer self) {
          auto* peer = static_cast<FileManagerPeer*>(self);
          GVariantIter* uris = nullptr;
          const gchar* startup = nullptr;
          // The iterator is ours to free, while the "&s" strings still belong to params; storing
          // them as std::string makes the copies that shown_ keeps.
          g_variant_get(params, "(as&s)", &uris, &startup);
          const gchar* uri = nullptr;
          {
            std::lock_guard lock(peer->mutex_);
            while (g_variant_iter_next(uris, "&s", &uri)) peer->shown_.push_back(uri);
          }
          g_variant_iter_free(uris);
          // Answers only after the URIs are stored, so a caller that has its reply finds them in
          // shown().
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr, nullptr, {}};
    // Registered before the name is requested, so whoever sees the name owned also finds the
    // object behind it.
    g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable, this, nullptr,
                                      nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000,
        nullptr, nullptr);
    {
      std::lock_guard lock(mutex_);
      owned_ = reply != nullptr;
    }
    if (reply != nullptr) g_variant_unref(reply);
    changed_.notify_all();
    g_main_loop_run(loop_);
    // g_bus_get_sync hands out a shared connection, so dropping our reference may not close it.
    // Closing it makes the bus release the name, which the second half of the reveal test relies
    // on.
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    g_dbus_node_info_unref(info);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  // Started in the constructor's body, when the members below, which run() uses, already exist.
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  // Guards owned_ and shown_, which the peer's thread writes and the test's thread reads.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool owned_ = false;
  std::vector<std::string> shown_;
};

TEST_F(LinuxShellActions, RevealAsksTheFileManagerElseOpensTheFolder) {
  const auto file = sandbox().files / "shown file.txt";
  std::ofstream(file) << "x";
  {
    FileManagerPeer peer;
    ASSERT_TRUE(peer.owned());
    ASSERT_TRUE(actions.reveal(file).has_value());
    // The peer receives URIs, not paths: the space in the name arrives as %20.
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    EXPECT_EQ(peer.shown(), std::vector<std::string>{uri});
    g_free(uri);
  }
  // Nobody owns the name now: the folder opens in its default handler instead.
  ASSERT_TRUE(actions.reveal(file).has_value());
  // Exactly one line: had the first reveal opened the folder as well as asking the peer, there
  // could be two.
  EXPECT_EQ(sandbox().probe_lines(1), std::vector<std::string>{file.parent_path().string()});
}

TEST_F(LinuxShellActions, RecycleMovesIntoTheTrashAndNeverDeletes) {
  const auto trash = sandbox().data / "Trash";
  const auto file = sandbox().files / "old.txt";
  std::ofstream(file) << "keep me somewhere";
  const auto recycled = actions.recycle(file);
  ASSERT_TRUE(recycled.has_value()) << recycled.error();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(read_all(trash / "files" / "old.txt"), "keep me somewhere");
  EXPECT_NE(read_all(trash / "info" / "old.txt.trashinfo").find("Path="), std::string::npos);

  // A trash that cannot be made: the file stays where it is.
  fs::remove_all(trash);
  // A plain file in its place blocks the trash folder even for root, whom permissions would not
  // stop.
  std::ofstream(trash) << "not a folder";
  const auto kept = sandbox().files / "kept.txt";
  std::ofstream(kept) << "k";
  EXPECT_FALSE(actions.recycle(kept).has_value());
  EXPECT_EQ(read_all(kept), "k");
  fs::remove(trash);
}

TEST_F(LinuxShellActions, TheClipboardNeedsADisplay) {
  // The clipboard test further down sets DISPLAY and leaves it set, so this one has to run before
  // it, as it does in declaration order.
  if (std::getenv("DISPLAY") != nullptr) GTEST_SKIP() << "a display is set";
  const auto result = actions.set_clipboard_text("x");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "clipboard unavailable: no display");
}

// Looks the program up in PATH and returns its pid, or -1. A negative out_fd leaves standard
// output alone. The pointers in args refer to argv's own strings, which live until the return.
pid_t spawn(std::vector<std::string> argv, int out_fd) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// A private X server on a free display, ended with the test.
struct Xserver {
  pid_t pid = -1;
  std::string display;
  Xserver() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-noreset", "-screen", "0", "320x240x24"}, -1);
    // With our copy of the write end still open, the read below would never see the end of the
    // pipe if Xvfb died without writing.
    close(fds[1]);
    char buf[16] = {};
    const ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    // Xvfb writes the display it chose and a newline: "99\n" has n = 3, two characters are kept,
    // and the display is ":99". With nothing read it stays empty, which the test asserts against.
    if (n > 0) display = ":" + std::string(buf, static_cast<std::size_t>(n - (buf[n - 1] == '\n' ? 1 : 0)));
  }
  ~Xserver() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      // Collects the ended child, which would otherwise remain as a zombie.
      waitpid(pid, nullptr, 0);
    }
  }
};

// Runs the default context (as the program's main loop does) until xclip has printed the
// clipboard; the text is served by this process while xclip asks for it.
std::string clipboard_as_xclip_sees_it() {
  const auto out = sandbox().root / "xclip.out";
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const pid_t pid = spawn({"xclip", "-o", "-selection", "clipboard"}, fd);
  close(fd);
  if (pid < 0) return "(xclip did not start)";
  // waitpid gives 0 while xclip runs. A blocking wait would deadlock, as xclip waits for text from
  // this very process. On a time-out the child is not yet collected, so the pid is still its own.
  if (!quorvantel::testing::pump_until([&] { return waitpid(pid, nullptr, WNOHANG) != 0; }, 10s)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return "(xclip timed out)";
  }
  return read_all(out);
}

TEST_F(LinuxShellActions, TextOnTheClipboardIsReadByAnotherProgram) {
  Xserver x;
  ASSERT_FALSE(x.display.empty());
  // Has to precede the first clipboard call and the start of xclip, which both find the server
  // through it.
  setenv("DISPLAY", x.display.c_str(), 1);
  ASSERT_TRUE(actions.set_clipboard_text("/staged/caf\xC3\xA9 1.txt").has_value());
  EXPECT_EQ(clipboard_as_xclip_sees_it(), "/staged/caf\xC3\xA9 1.txt");

  // From another thread while the main loop runs: handed over and answered.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::optional<ShellResult> from_thread;
  std::thread worker;
  // Lives on this stack until the worker is joined.
  std::tuple<std::thread*, std::optional<ShellResult>*, GMainLoop*, ShellActions*> context(&worker, &from_thread, loop,
                                                                                           &actions);
  // Starts the worker from inside the running loop. Started earlier, it could call quit before
  // g_main_loop_run, and that quit would be lost.
  g_idle_add_once(
      [](gpointer data) {
        auto* ctx = static_cast<std::tuple<std::thread*, std::optional<ShellResult>*, GMainLoop*, ShellActions*>*>(data);
        *std::get<0>(*ctx) = std::thread([ctx] {
          *std::get<1>(*ctx) = std::get<3>(*ctx)->set_clipboard_text("second");
          g_main_loop_quit(std::get<2>(*ctx));
        });
      },
      &context);
  g_main_loop_run(loop);
  worker.join();
  g_main_loop_unref(loop);
  // The outer optional tells a worker that never stored a result from one whose call failed; the
  // join above makes it readable here.
  ASSERT_TRUE(from_thread && from_thread->has_value());
  EXPECT_EQ(clipboard_as_xclip_sees_it(), "second");
}

}  // namespace
}  // namespace quorvantel::platform
