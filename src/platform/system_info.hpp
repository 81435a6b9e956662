#pragma once
// Facts about the machine and its user for the bug report: memory, the system's version texts,
// the account name and the home folders. A fact that cannot be read is empty (or 0).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvantel::platform {

struct OsVersion {
  std::string os;      // Windows: "10 (19045)"; Linux: os-release NAME and VERSION_ID
  std::string kernel;  // Windows: "19045"; Linux: the uname release
};

std::uint64_t total_memory_bytes();
OsVersion os_version();
// "win32" or "linux".
std::string_view os_platform();
// The signed-in account's name (UTF-8).
std::string account_name();
// The user's home folders in every form this system gives them (UTF-8, duplicates dropped).
std::vector<std::string> home_folders();
// An environment variable of the process when it is set and holds valid Unicode (as UTF-8).
std::optional<std::string> environment_text(std::string_view name);

}  // namespace quorvantel::platform
