/*
 * Identifies a path by its device and inode numbers.
 */
#include "support/file_identity.hpp"

#include <sys/stat.h>

namespace quorvantel::testing {

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  struct stat st {};
  // A symlink gives its own identity, not its target's, even when dangling.
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace quorvantel::testing
