#pragma once
// The XDG base folders as the Linux layers find them.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app_folders.hpp"

namespace quorvantel::platform {

// One variable of the process's own environment; none when unset.
std::optional<std::string> process_env(std::string_view name);

// The folder the variable `name` holds when that is an absolute path (relative values are to
// be ignored), else $HOME/`fallback`; empty without either.
std::filesystem::path xdg_folder(const EnvLookup& env, std::string_view name, std::string_view fallback);

}  // namespace quorvantel::platform
