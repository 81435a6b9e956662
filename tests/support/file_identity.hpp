#pragma once
// Which file or folder a path names, as the system tells them apart (device and inode on
// Linux, volume serial and file index on Windows): the same value after a rename, another
// one for a copy.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

namespace quorvantel::testing {

using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;

// None when the path cannot be opened; links are not followed.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

}  // namespace quorvantel::testing
