/*
 * Checks the desktop entry that register_autostart writes, from its text to a real launch. The
 * tests that register work in an AutostartSandbox, find the file through entry_path and read it
 * back with slurp. For the launch, a probe script stands in for the program and reports the path
 * it was started by, which must equal the registered one byte for byte. The other tests feed entry
 * texts to entry_starts and made-up environments to autostart_file, without launching anything.
 */
#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include "platform/autostart.hpp"
#include "platform/linux/desktop_entry.hpp"
#include "support/autostart_paths.hpp"
#include "support/eventually.hpp"
#include "support/image_tools.hpp"

namespace quorvantel::platform {
namespace {

using testing::AutostartSandbox;

// Copies the name because getenv needs a terminated string, and copies the value so that it
// outlives a later setenv, as the saved bus address below must. Unset gives nullopt; set but empty
// gives an empty string.
std::optional<std::string> env_of(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  return v ? std::optional<std::string>(v) : std::nullopt;
}

// Needs a usable XDG_CONFIG_HOME or HOME: without them autostart_file returns nullopt and there is
// nothing to dereference.
std::string entry_path(const AutostartEntry& entry) { return autostart_file(entry.identifier, env_of)->string(); }

// A missing file reads as an empty string, so a probe that never ran fails the comparison with its
// path.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A program at `path` that writes how it was started ($0) into `out`.
void make_probe(const std::string& path, const std::string& out) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The temporary stream is closed at the end of this statement; Linux refuses to execute a file
  // that is still open for writing. `out` sits in single quotes in the script, so it must not
  // contain one.
  std::ofstream(path) << "#!/bin/sh\nprintf '%s' \"$0\" > '" << out << "'\n";
  ::chmod(path.c_str(), 0755);
}

TEST(AutostartLinux, GlibLaunchesExactlyTheProgramAndTheEntryValidates) {
  AutostartSandbox sandbox;
  // No session bus: the launcher's announcement fails at once instead of starting one.
  const auto bus = env_of("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  const std::string out = sandbox.folder() + "/started";
  for (const auto& path : testing::hostile_program_paths(sandbox.folder() + "/bin")) {
    SCOPED_TRACE(path);
    make_probe(path, out);
    const auto entry = sandbox.entry(path);
    ASSERT_TRUE(register_autostart(entry));
    const std::string file = entry_path(entry);

    const auto check = test::run_command("desktop-file-validate " + test::quoted(file));
    EXPECT_EQ(check.status, 0) << check.output << slurp(file);
    // GLib's loader looks for the program under the Exec word before it turns "%%" into "%",
    // so it refuses every entry for a path with a "%" (the parse itself is checked above).
    if (path.find('%') != std::string::npos) {
      EXPECT_EQ(g_desktop_app_info_new_from_filename(file.c_str()), nullptr);
      continue;
    }

    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
    ASSERT_NE(info, nullptr) << slurp(file);
    // All rounds share `out`, so the last round's file has to go before the launch, or the wait
    // below would end at once on old text.
    std::filesystem::remove(out);
    GError* error = nullptr;
    EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error)) << (error ? error->message : "");
    if (error) g_error_free(error);
    g_object_unref(info);
    quorvantel::testing::eventually([&] { return std::filesystem::exists(out); });
    // The shell creates `out` before printf fills it, so the file can exist and still be empty for
    // a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(slurp(out), path);
  }
  // An address that was not set is removed again, since an empty one is not the same as none.
  if (bus) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

TEST(AutostartLinux, WhatCountsAsStartingTheProgram) {
  const std::string exe = "/opt/q v/quorvantel";
  const std::string ours = autostart_entry_text("Quorvantel", exe);
  struct Row {
    std::string text;
    bool starts;
  };
  // The fifth row holds two backslashes in the file: the key-file rules make them one, and the
  // Exec rules then read backslash and space as a plain space. Extra arguments, a field code or
  // another letter case no longer count as starting this program.
  const std::vector<Row> rows = {
      {ours, true},
      {ours + "Hidden=false\n", true},
      {ours + "Hidden=true\n", false},
      {"[Desktop Entry]\nType=Application\nName=Q\nExec=\"/opt/q v/quorvantel\"\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nType=Application\nName=Q\nExec=/opt/q\\\\ v/quorvantel\n", true},
      {"[Desktop Entry]\nType=Application\nName=Q\nExec='/opt/q v/quorvantel'\n", true},
      {"[Desktop Entry]\nType=Application\nName=Q\nExec=\"/opt/q v/quorvantel\" --hidden\n", false},
      {"[Desktop Entry]\nType=Application\nName=Q\nExec=\"/opt/q v/quorvantel\" %u\n", false},
      {"[Desktop Entry]\nType=Application\nName=Q\nExec=\"/opt/q v/Quorvantel\"\n", false},
      {"[Desktop Entry]\nType=Application\nName=Q\n", false},
      {"[Desktop Entry]\nExec=\"/opt/q v/quorvantel\n", false},
      {"not a key file", false},
      {"", false},
  };
  for (const auto& row : rows) EXPECT_EQ(entry_starts(row.text, exe), row.starts) << row.text;
}

TEST(AutostartLinux, SwitchedOffEntryIsRewritten) {
  AutostartSandbox sandbox;
  const auto entry = sandbox.entry("/opt/quorvantel/quorvantel");
  ASSERT_TRUE(register_autostart(entry));
  const std::string file = entry_path(entry);
  // Appending keeps the registered text intact and adds only the switch, so the entry exists but
  // counts as not registered.
  std::ofstream(file, std::ios::app) << "Hidden=true\n";
  EXPECT_EQ(autostart_registered(entry), false);
  ASSERT_TRUE(register_autostart(entry));
  EXPECT_EQ(autostart_registered(entry), true);
  // Comparing the whole text shows that the file was replaced and no Hidden line is left behind.
  EXPECT_EQ(slurp(file), autostart_entry_text("Quorvantel", entry.executable));
}

TEST(AutostartLinux, FolderRulesAndRefusals) {
  auto env = [](std::map<std::string, std::string> vars) {
    // Captures by value because the returned lambda outlives the call that made it.
    return [vars](std::string_view name) -> std::optional<std::string> {
      auto it = vars.find(std::string(name));
      return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
  };
  EXPECT_EQ(autostart_file("id", env({{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}})), "/c/autostart/id.desktop");
  EXPECT_EQ(autostart_file("id", env({{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/h"}})), "/h/.config/autostart/id.desktop");
  EXPECT_EQ(autostart_file("id", env({})), std::nullopt);

  AutostartSandbox sandbox;
  // The byte 0xFF occurs nowhere in UTF-8, so the path cannot be written into an entry, which is
  // UTF-8 text.
  auto bad = register_autostart(sandbox.entry("/opt/\xff/quorvantel"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "the program's path is not valid UTF-8");
  // A folder that cannot be made is the error's text, and nothing is registered.
  testing::write(std::filesystem::path(sandbox.folder()) / "config", "a file where the folder goes");
  auto blocked = register_autostart(sandbox.entry("/opt/quorvantel"));
  ASSERT_FALSE(blocked);
  EXPECT_NE(blocked.error().find("autostart"), std::string::npos) << blocked.error();
}

}  // namespace
}  // namespace quorvantel::platform
