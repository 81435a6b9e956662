#pragma once
// ZIP archives in the stash: extracting a stashed archive into a folder item, compressing
// one item into an archive item, packing several items into a new archive, and telling
// whether an item is an archive. Every result is written into the empty per-item folder it
// is given; a failed call leaves that folder empty.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "modules/augment/archive/archive_error.hpp"
#include "modules/augment/archive/zip_io.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::augment::archive {

// True when the item's name has the extension "zip" (any case).
bool is_zip_item(const state::StashItem& item);

// Each writes its result into `folder`, an existing empty per-item folder under the staging
// root that the caller made and holds until the result is in the stash.
ArchiveResult<state::StashItem> extract_archive(const state::StashItem& item, const std::filesystem::path& folder);
ArchiveResult<state::StashItem> compress_item(const state::StashItem& item, const std::filesystem::path& folder);
ArchiveResult<state::StashItem> write_zip_archive(std::span<const state::StashItem> items,
                                                  const std::filesystem::path& folder);

// Adds one file under `name`; `listed_size` is its length when the caller just read it,
// which spares asking the system again.
ArchiveResult<> zip_add_file(ZipWriter& writer, const std::filesystem::path& file, std::string_view name,
                             const EntrySettings& settings, std::optional<std::uint64_t> listed_size = std::nullopt);
// Adds everything below `dir`, named relative to `base`; folder links are skipped, never
// entered, so a link cycle cannot recur.
ArchiveResult<> zip_add_dir(ZipWriter& writer, const std::filesystem::path& base, const std::filesystem::path& dir,
                            const EntrySettings& settings);

// What an extraction may expand to before it is refused as a bomb.
struct ExtractLimits {
  std::uint64_t max_ratio = 100;  // total uncompressed size over the archive's size
  // Below this total the ratio is not asked: text and logs often pack more than 100 to 1,
  // and a bomb that small does no harm.
  std::uint64_t ratio_floor = std::uint64_t{1} << 30;
  std::optional<std::uint64_t> free_bytes;  // the target's free space; asked of the system when none
};

// Extracts the archive into the existing folder `target`. On failure the caller removes
// what was written.
ArchiveResult<> extract_into(const std::filesystem::path& archive, const std::filesystem::path& target,
                             const ExtractLimits& limits = {});

}  // namespace quorvantel::modules::augment::archive
