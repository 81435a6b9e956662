#pragma once
// The per-user folders of the program on each target, each already joined with the
// program's identity (com.quorvantel.desktop) except the temporary folder.

#include <expected>
#include <filesystem>

#include "platform/fs.hpp"

namespace quorvantel::platform {

inline constexpr std::string_view app_identity = "com.quorvantel.desktop";

// Where state files live (and the staging root below them).
std::expected<std::filesystem::path, FsError> app_data_dir();
// Where the log folder lives.
std::expected<std::filesystem::path, FsError> local_app_data_dir();
// The system temporary folder.
std::filesystem::path temp_dir();

}  // namespace quorvantel::platform
