/*
 * Takes single folders from app_folders and decides what an unresolved one means: an error for
 * application data, a fallback for temporary files.
 */
#include "platform/folders.hpp"

#include <system_error>

#include "platform/app_folders.hpp"

namespace quorvantel::platform {

std::expected<std::filesystem::path, FsError> app_data_dir() {
  auto folder = app_folders(app_identity).app_data;
  if (folder.empty()) return std::unexpected(FsError{FsErrorKind::not_found, "cannot resolve the application data folder"});
  return folder;
}

std::filesystem::path temp_dir() {
  if (auto folder = app_folders(app_identity).temp; !folder.empty()) return folder;
  std::error_code ec;
  auto fallback = std::filesystem::temp_directory_path(ec);
  // The current directory is the last resort, so this function reports no failure.
  return ec ? std::filesystem::path(".") : fallback;
}

}  // namespace quorvantel::platform
