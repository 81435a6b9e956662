#pragma once
// The file-system operations every file operation of the program goes through. Links
// (symbolic links, and on Windows every reparse point whose tag is a name surrogate, such
// as a junction) are never followed when removing or sizing. Errors name the path and the
// system's reason.

#include <cstdint>
#include <limits>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvantel::platform {

enum class FsErrorKind : std::uint8_t { not_found, exists, other };

struct FsError {
  FsErrorKind kind = FsErrorKind::other;
  std::string message;  // "<what> <path>: <system reason>"
};

template <class T = void>
using FsResult = std::expected<T, FsError>;

enum class EntryKind : std::uint8_t { file, directory, other };

// File times as nanoseconds since 1970-01-01 UTC, read from the system clock.
using FileTime = std::int64_t;
FileTime file_time_now();

struct Metadata {
  EntryKind kind = EntryKind::other;
  bool is_link = false;  // the entry itself is a link (only from link_metadata)
  std::uint64_t size = 0;
  FileTime modified = 0;  // last change of the entry's contents (a folder's: of its entries)

  // A folder of its own: a directory that is not a link or junction.
  bool is_plain_dir() const { return kind == EntryKind::directory && !is_link; }
};

struct DirEntry {
  std::filesystem::path path;       // the folder joined with the entry's name
  std::optional<std::string> name;  // none when the name is not valid Unicode
};

// Metadata of what the path names, links followed.
FsResult<Metadata> metadata(const std::filesystem::path& path);
// Metadata of the entry itself, links not followed.
FsResult<Metadata> link_metadata(const std::filesystem::path& path);

// Creates the folder and every missing parent; an existing folder is success.
FsResult<> create_dirs(const std::filesystem::path& path);
// Creates one folder; fails with `exists` when anything is at the path already.
FsResult<> create_dir_exclusive(const std::filesystem::path& path);

// Copies one file's contents (links followed at the source) onto `to`, replacing a file there.
// Only a regular file is copied: a FIFO, socket or device is refused without being opened.
FsResult<> copy_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Like copy_file, but only when nothing (not even a dangling link) is at `to`; a partly
// written target is removed again.
FsResult<> copy_file_exclusive(const std::filesystem::path& from, const std::filesystem::path& to);

// At most `max_bytes` of a regular file (links followed). Anything else is refused without
// waiting on it: a FIFO, socket or device is never read, a folder is an error.
FsResult<std::string> read_regular_file(const std::filesystem::path& path,
                                        std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max());
// Succeeds for a regular file that can be opened for reading (links followed), as above; for
// the libraries that open files by name themselves.
FsResult<> check_regular_file(const std::filesystem::path& path);

// Makes at `to` a link like the link `from`, pointing where it points (its target is never
// opened); fails with `exists` when anything is at `to`.
FsResult<> copy_link(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes `bytes` to the file, creating or truncating it.
FsResult<> write_file(const std::filesystem::path& path, std::string_view bytes);

// Renames within a volume in one atomic step; fails, moving nothing, when `to` lies on another
// volume (nothing is ever copied) or exists as a non-empty folder.
FsResult<> rename_path(const std::filesystem::path& from, const std::filesystem::path& to);
// Like rename_path, but fails with `exists`, moving nothing, when anything is at `to`.
FsResult<> rename_exclusive(const std::filesystem::path& from, const std::filesystem::path& to);
// Moves an existing file onto another, atomically replacing it.
FsResult<> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Sets the last-modified time of the entry itself (a link's own, never its target's).
FsResult<> set_modified(const std::filesystem::path& path, FileTime time);

// Removes one file, link (never its target) or empty folder.
FsResult<> remove_entry(const std::filesystem::path& path);
// Removes a folder tree; links and junctions inside are removed themselves, never entered.
// A path that is itself a link removes just the link.
FsResult<> remove_all(const std::filesystem::path& path);

FsResult<std::vector<DirEntry>> list_dir(const std::filesystem::path& path);

// The absolute path with every link resolved; the path must exist.
FsResult<std::filesystem::path> real_path(const std::filesystem::path& path);

// Total length of the files below a path, links not followed; unreadable parts count 0;
// saturates instead of wrapping.
std::uint64_t tree_size(const std::filesystem::path& path);
// The same total, but only for a tree of folders and regular files that can all be read:
// none when it holds a link of any kind, any other entry, or a part that cannot be listed.
std::optional<std::uint64_t> plain_tree_size(const std::filesystem::path& path);

}  // namespace quorvantel::platform
