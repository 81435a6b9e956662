/*
 * Builds a stash record by measuring what is already on disk, so writing must be finished before
 * the call; after a failure, the folder is emptied instead.
 */
#include "modules/augment/output_item.hpp"

#include "platform/fs.hpp"
#include "platform/names.hpp"

namespace quorvantel::modules::augment {

state::StashItem output_item(const state::StashItem& replaced, Output output) {
  state::StashItem item;
  item.id = replaced.id;
  item.kind = output.kind;
  // `output` is this function's own copy, so its strings can be moved out.
  item.name = std::move(output.name);
  if (output.kind == state::StashItemKind::folder) {
    item.sizeBytes = platform::tree_size(output.path);
  } else {
    const auto meta = platform::metadata(output.path);
    item.sizeBytes = meta ? meta->size : 0;
  }
  item.stagedPath = platform::path_to_display(output.path);
  item.preview = std::move(output.preview);
  item.mimeType = std::move(output.mimeType);
  item.selected = replaced.selected;
  item.stagedAt = replaced.stagedAt;
  return item;
}

void empty_folder(const std::filesystem::path& folder) {
  auto listed = platform::list_dir(folder);
  if (!listed) return;
  // An entry that cannot be removed does not stop the rest.
  for (const auto& entry : *listed) (void)platform::remove_all(entry.path);
}

}  // namespace quorvantel::modules::augment
