#pragma once
// The item-operation jobs: compress, extract and metadata removal started from the dock's
// item menu or by the commands compress_stash_item and extract_stash_item, and the dock's
// "Convert as" job. Each runs its operation, puts the result in the item's place, announces
// the list and tells the user. The launchers put the item's busy mark in before the compress,
// extract and metadata jobs start (see launch.hpp); the convert job puts in its own.

#include <string>

#include "modules/stash/jobs/context.hpp"

namespace quorvantel::modules::stash::jobs {

// `name`: the item's name at launch, for the notices. The dock's jobs never post to the dock.
void dock_compress_job(JobContext ctx, StashItem item, std::string name);
void dock_extract_job(JobContext ctx, StashItem item, std::string name);
void dock_strip_metadata_job(JobContext ctx, StashItem item, std::string name);

// `id`: the id the command received. They post to ctx.dock when it holds a window.
void compress_job(JobContext ctx, StashItem item, std::string id, std::string name);
void extract_job(JobContext ctx, StashItem item, std::string id, std::string name);

// Refuses with a notice when the item is busy already.
void dock_convert_job(JobContext ctx, StashItem item, state::ConversionKind kind);

// Converts with the operations of `ops` into `output`: the item's stagedPath, else its path,
// is the source; an item with neither is AugmentError::UnsupportedKind.
ItemResult convert_item(const Operations& ops, const StashItem& item, const state::ConversionKind& kind,
                        OutputFolder& output);

// After a replacement found no item: the result's own new folder goes, since nothing can
// refer to it (a result written in place keeps its folder).
void discard_unused_output(const StashItem& old, const StashItem& made);

enum class ItemOperation : std::uint8_t { compress, extract, strip_metadata };
// The failure title of the operation's notices, filled with the item's name.
std::string failure_title(ItemOperation op, std::string_view name);

}  // namespace quorvantel::modules::stash::jobs
