#pragma once
// The folders the operating system gives an application: where its state, its log and its
// temporary files go, and where per-user runtime endpoints (sockets) live. These are the
// platform's own conventions, named after the application's identifier.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvantel::platform {

struct AppFolders {
  // Empty when the platform cannot resolve it (no home folder, no known folder).
  std::filesystem::path app_data;
  std::filesystem::path log;
  std::filesystem::path temp;
  // Per-user runtime folder; empty where the platform has none.
  std::filesystem::path runtime;
};

// Reads one environment variable; nullopt when it is unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// The folders of `identifier` on this machine, from the process's own environment.
AppFolders app_folders(std::string_view identifier);

// The same computation from a given environment, so the rules can be tested.
AppFolders app_folders_from(std::string_view identifier, const EnvLookup& env);

}  // namespace quorvantel::platform
