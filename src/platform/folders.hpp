#pragma once
// The program's own per-user folders, named after its identity (com.quorvantel.desktop),
// for code that has no application handle. The rules live in app_folders.

#include <expected>
#include <filesystem>

#include "platform/fs.hpp"

namespace quorvantel::platform {

inline constexpr std::string_view app_identity = "com.quorvantel.desktop";

// Where state files live (and the staging root below them).
std::expected<std::filesystem::path, FsError> app_data_dir();
// The system temporary folder.
std::filesystem::path temp_dir();

}  // namespace quorvantel::platform
