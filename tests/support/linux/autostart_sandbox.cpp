/*
 * Points XDG_CONFIG_HOME at a private folder for the sandbox's lifetime, so autostart entries land
 * there and not in the user's own configuration. registered_program then reads an entry back
 * through GLib, giving a second opinion on the quoting. The variable belongs to the whole process,
 * so sandboxes that overlap must end in reverse order of creation.
 */
#include <glib.h>

#include <cstdlib>
#include <memory>

#include "platform/atomic_file.hpp"
#include "platform/linux/desktop_entry.hpp"
#include "support/autostart_paths.hpp"
#include "util/uuid.hpp"

namespace quorvantel::testing {

AutostartSandbox::AutostartSandbox() : tag_(util::new_uuid_v4()) {
  if (const char* v = std::getenv("XDG_CONFIG_HOME")) {
    // Kept apart from the value, so a variable that was set but empty is not confused with one
    // that was unset.
    had_config_ = true;
    saved_config_ = v;
  }
  ::setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
}

AutostartSandbox::~AutostartSandbox() {
  if (had_config_) {
    ::setenv("XDG_CONFIG_HOME", saved_config_.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

platform::AutostartEntry AutostartSandbox::entry(const std::string& executable) {
  return {"Quorvantel", "com.quorvantel.test-" + tag_, executable};
}

// GLib's own reading: the key file's string value, "%%" as the launcher expands it, then its shell parser.
std::string AutostartSandbox::registered_program(const platform::AutostartEntry& entry) const {
  const auto file = platform::autostart_file(entry.identifier, [](std::string_view name) -> std::optional<std::string> {
    const char* v = std::getenv(std::string(name).c_str());
    return v ? std::optional<std::string>(v) : std::nullopt;
  });
  if (!file) return {};
  std::unique_ptr<GKeyFile, void (*)(GKeyFile*)> keys(g_key_file_new(), g_key_file_free);
  if (!g_key_file_load_from_file(keys.get(), file->c_str(), G_KEY_FILE_NONE, nullptr)) return {};
  // This call already undoes the key file's own backslash escapes, leaving the percent and shell
  // layers.
  std::unique_ptr<gchar, void (*)(gpointer)> exec(g_key_file_get_string(keys.get(), "Desktop Entry", "Exec", nullptr), g_free);
  if (!exec) return {};
  std::string command;
  // A doubled percent is copied once and its twin skipped, so 100%%/app becomes 100%/app.
  for (const char* c = exec.get(); *c != '\0'; ++c) {
    command += *c;
    if (c[0] == '%' && c[1] == '%') ++c;
  }
  gint argc = 0;
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(command.c_str(), &argc, &argv, nullptr)) return {};
  // A badly quoted path containing a space would split into two arguments; anything but exactly
  // one gives an empty string.
  std::string program = argc == 1 ? argv[0] : "";
  g_strfreev(argv);
  return program;
}

// Each name strains a different layer: shell quoting, percent codes, key file escapes or non-ASCII
// text. They are only strings; no files are created here.
std::vector<std::string> hostile_program_paths(const std::string& folder) {
  std::vector<std::string> names = {
      "with space/quorvantel",
      "100%/quorvantel %f %%",
      "$HOME/`id`/$(id)/quorvantel",
      "back\\slash\\\\/quorvantel\\",
      "it's \"quoted\"/quorvantel",
      "semi;colon&amp|pipe<in>out/#hash ~tilde *?[x]/quorvantel",
      "ünïcødé 名前/quorvantel",
      "new\nline\ttab\rreturn/quorvantel",
      " leading space/quorvantel",
  };
  std::vector<std::string> out;
  for (const auto& n : names) out.push_back(folder + "/" + n);
  return out;
}

}  // namespace quorvantel::testing
