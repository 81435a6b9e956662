#pragma once
// Whole-file reads and crash-safe replacement of small files (the state files). Paths are
// UTF-8 text; the folder must exist.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quorvantel::platform {

// Replaces the file at `path` with `bytes`: a temporary file in the same folder is written,
// flushed to the disk and renamed over the old one, so a crash at any moment leaves either
// the old file or the new one, never a mix. The error text names the step that failed.
// `modified` (nanoseconds since 1970 UTC) is the new file's last-modified time from the moment
// it appears; none: the time of writing.
std::expected<void, std::string> write_file_atomically(const std::string& path, std::string_view bytes,
                                                       std::optional<std::int64_t> modified = std::nullopt);

struct ReadFileError {
  bool not_found = false;  // the file does not exist (as opposed to existing but unreadable)
  std::string message;
};

// The whole content of the file at `path`.
std::expected<std::string, ReadFileError> read_file(const std::string& path);

// The name of a new temporary file beside `path`: "<path>.<16 random hex digits>.tmp", so
// leftovers of a crash can be recognised. The caller creates it exclusively and retries on a clash.
std::string atomic_temp_name(const std::string& path);

inline constexpr std::string_view kAtomicTempSuffix = ".tmp";

// True when `name` is what atomic_temp_name gives for a file named `file_name`.
bool is_atomic_temp_of(std::string_view name, std::string_view file_name);

// Removes the temporary files that writes of `folder`/`file_name` left behind when the process
// was killed mid-write; only while no write of that file can be running. Returns how many went.
std::size_t remove_atomic_leftovers(const std::string& folder, std::string_view file_name);

}  // namespace quorvantel::platform
