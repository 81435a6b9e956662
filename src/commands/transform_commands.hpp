#pragma once
// The commands that transform stash items: conversions (a job that reports progress),
// packing several items into one archive, zipping or unpacking one item (a job each),
// stripping an image's metadata, and estimating a conversion's result size. Work on the same
// item is excluded by its busy mark.

#include <span>
#include <string>
#include <vector>

#include "commands/call.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::commands {

// The items with their names made distinct for one archive: a repeated name becomes
// "name (2).ext", "name (3).ext", and so on.
std::vector<state::StashItem> with_distinct_names(std::span<const state::StashItem> items);

void convert_stash_items(Call& call);
void convert_stash_item(Call& call);
void zip_stash_items(Call& call);
void compress_stash_item(Call& call);
void extract_stash_item(Call& call);
void strip_metadata_from_stash_item(Call& call);
void estimate_conversion(Call& call);

}  // namespace quorvantel::commands
