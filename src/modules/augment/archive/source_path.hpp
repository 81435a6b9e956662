#pragma once
// What the archive operations share: an item's source path, file stems, sizes, the time.

#include <filesystem>
#include <optional>
#include <string>

#include "modules/augment/archive/archive_error.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::augment::archive::detail {

// The item's staged path, else its path, else none.
std::optional<std::filesystem::path> source_of(const state::StashItem& item);

// The source of an item that must have one and whose metadata must be readable.
ArchiveResult<std::filesystem::path> required_source(const state::StashItem& item);

// The last component without its extension, as display text; none when that is empty or
// names "." or "..".
std::optional<std::string> stem_text(const std::filesystem::path& path);

std::uint64_t unix_now();

// The length of a file, 0 when it cannot be read.
std::uint64_t size_or_zero(const std::filesystem::path& path);

}  // namespace quorvantel::modules::augment::archive::detail
