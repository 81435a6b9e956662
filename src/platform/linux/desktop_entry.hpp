#pragma once
// The XDG autostart entry as the Linux launch-at-login layer writes and reads it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app_folders.hpp"

namespace quorvantel::platform {

// The Exec value that starts `path` with no arguments, as the file holds it: the path as one
// double-quoted argument (", `, $ and \ escaped), "%" doubled (no field codes), then the
// string escapes of a key file value, which come first when the file is read.
std::string desktop_exec_value(std::string_view path);

// The whole entry: Type, Name, Exec and X-GNOME-Autostart-enabled.
std::string autostart_entry_text(std::string_view name, std::string_view executable);

// Whether the entry's text starts exactly `executable` with no arguments and is not switched
// off (Hidden=true, X-GNOME-Autostart-enabled=false). A text that is no key file is false.
bool entry_starts(std::string_view text, std::string_view executable);

// <config>/autostart/<identifier>.desktop, the config folder being $XDG_CONFIG_HOME when it is
// absolute, else $HOME/.config; none without either.
std::optional<std::filesystem::path> autostart_file(std::string_view identifier, const EnvLookup& env);

}  // namespace quorvantel::platform
