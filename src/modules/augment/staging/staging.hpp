#pragma once
// The staging folder: the private root under which every staged copy, conversion output
// and archive lives, each in a folder of its own named by a fresh UUID (<root>/<id>/<name>).
// The root is set once at start-up; the helpers here are free functions for any thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/fs.hpp"

namespace quorvantel::modules::augment::staging {

inline constexpr std::string_view log_target = "quorvantel_lib::modules::augment::staging";

// The temporary folder joined with "quorvantel", where older versions staged.
std::filesystem::path legacy_staging_root();

// Creates the root and stores it in STAGING_ROOT; the first call wins.
void init_staging_root(std::filesystem::path root);
// STAGING_ROOT (re-created when missing), or the legacy root while none is set.
std::filesystem::path staging_root();

// Moves the legacy root's entries into `new_root`; the count of entries moved.
platform::FsResult<std::uint64_t> migrate_legacy_staging(const std::filesystem::path& new_root,
                                                         const std::filesystem::path& legacy = legacy_staging_root());

// Removes per-item folders of the root that no item refers to. A folder stays when its
// name is in `referenced`, or when `in_use` (asked just before its removal) says so.
platform::FsResult<std::uint64_t> sweep_orphan_staging_dirs(
    const std::set<std::string>& referenced, const std::function<bool(std::string_view id)>& in_use = {});

// Per-item folders the saved manifest cannot tell about (on disk while it could not be used, or
// staged after its last write) are listed in a file of the root, written before a new manifest
// can be, and kept by every orphan sweep until the stash is cleared: any of them may hold the
// only copy of a moved file.
inline constexpr std::string_view kKeptFoldersFile = "kept-folders.txt";
// Adds the names to the list; how many the list names then.
std::expected<std::size_t, std::string> keep_item_folders(const std::set<std::string>& names);
// The names of the per-item folders under the root.
std::set<std::string> item_folder_names();
// The names the list holds (none listed when there is no list); nothing when it cannot be read.
std::optional<std::set<std::string>> kept_item_folders();
// Drops the list, when the user clears the stash.
void forget_kept_item_folders();

// The id of the per-item folder holding a staged path, as written, or none.
std::optional<std::string> staging_id_of(std::string_view staged_path);

// True for 32 hex digits, plain or hyphenated 8-4-4-4-12, the hyphenated form also in
// braces or behind "urn:uuid:".
bool parses_as_uuid(std::string_view text);

// Whether `path` is `root` or lies below it, by comparing components (no link resolution).
bool lies_within(const std::filesystem::path& path, const std::filesystem::path& root);

// When `staged_path` is a per-item folder directly under the current root (or a path
// inside one), that folder; otherwise none. Only such folders may be deleted for an item.
std::optional<std::filesystem::path> item_folder_of(std::string_view staged_path);

// Copies a tree; links inside are made again as links (never followed), FIFOs, sockets and
// devices are left out. Stops at the first failure, leaving what was copied.
platform::FsResult<> copy_dir_recursive(const std::filesystem::path& from, const std::filesystem::path& to);
std::uint64_t dir_size(const std::filesystem::path& path);

}  // namespace quorvantel::modules::augment::staging
