/*
 * Identifies a file by volume serial number and file index, so two paths to one file compare
 * alike.
 */
#include "support/file_identity.hpp"

#include <windows.h>

namespace quorvantel::testing {

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  // Backup semantics let a directory be opened; the reparse flag identifies a link itself, not its
  // target.
  const HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!ok) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace quorvantel::testing
