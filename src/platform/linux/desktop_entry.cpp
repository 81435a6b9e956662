/*
 * Builds the text of an autostart entry and decides whether an existing text would start a given
 * program. Writing applies shell quoting, then doubles percent signs, then adds key file escapes;
 * reading undoes these layers through GLib in the opposite order. A change to one side needs the
 * matching change on the other, or entries written here are no longer recognised.
 */
#include "platform/linux/desktop_entry.hpp"

#include <glib.h>

#include <memory>

#include "platform/linux/glib.hpp"
#include "platform/linux/xdg.hpp"

namespace quorvantel::platform {
namespace {

constexpr const char* kGroup = "Desktop Entry";

// The escapes of a key file's string values.
std::string escape_string(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  // A key file reader drops spaces after the equals sign, so a leading one must be written as an
  // escape.
  if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
  return out;
}

struct KeyFileFree {
  void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
struct StrvFree {
  void operator()(gchar** v) const { g_strfreev(v); }
};

// A missing or malformed key gives false for either value, so an entry without Hidden or the GNOME
// key counts as switched on.
bool key_is(GKeyFile* file, const char* key, bool value) {
  GError* error = nullptr;
  const gboolean v = g_key_file_get_boolean(file, kGroup, key, &error);
  if (error != nullptr) {
    g_error_free(error);
    return false;
  }
  return (v != FALSE) == value;
}

// "%%" is a literal "%"; any other field code means arguments we never write.
std::optional<std::string> without_field_codes(std::string_view exec) {
  std::string out;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] != '%') {
      out += exec[i];
      continue;
    }
    // So a%%b becomes a%b, while "app %U" or a lone % at the end gives none.
    if (i + 1 >= exec.size() || exec[i + 1] != '%') return std::nullopt;
    out += '%';
    ++i;
  }
  return out;
}

}  // namespace

// For example /opt/a$b%c becomes "/opt/a\\$b%%c" with its quotes: the dollar sign gets one
// backslash, which escape_string then doubles. A backslash in the path ends up as four.
std::string desktop_exec_value(std::string_view path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  quoted += '"';
  return escape_string(quoted);
}

std::string autostart_entry_text(std::string_view name, std::string_view executable) {
  std::string text = "[Desktop Entry]\nType=Application\nName=";
  text += escape_string(name);
  text += "\nExec=";
  text += desktop_exec_value(executable);
  text += "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  return text;
}

bool entry_starts(std::string_view text, std::string_view executable) {
  std::unique_ptr<GKeyFile, KeyFileFree> file(g_key_file_new());
  if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) return false;
  if (key_is(file.get(), "Hidden", true) || key_is(file.get(), "X-GNOME-Autostart-enabled", false)) return false;
  std::unique_ptr<gchar, GFreeText> exec(g_key_file_get_string(file.get(), kGroup, "Exec", nullptr));
  if (!exec) return false;
  const auto command = without_field_codes(exec.get());
  if (!command) return false;
  gint argc = 0;
  gchar** argv_raw = nullptr;
  if (!g_shell_parse_argv(command->c_str(), &argc, &argv_raw, nullptr)) return false;
  std::unique_ptr<gchar*, StrvFree> argv(argv_raw);
  // The comparison is byte for byte: another spelling of the same path, or one extra argument,
  // gives false.
  return argc == 1 && std::string_view(argv.get()[0]) == executable;
}

std::optional<std::filesystem::path> autostart_file(std::string_view identifier, const EnvLookup& env) {
  auto config = xdg_folder(env, "XDG_CONFIG_HOME", ".config");
  if (config.empty()) return std::nullopt;
  return config / "autostart" / (std::string(identifier) + ".desktop");
}

}  // namespace quorvantel::platform
