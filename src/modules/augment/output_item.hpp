#pragma once
// The stash item that describes what a file operation wrote (a converted file, an archive,
// an extracted or document folder), so every operation fills the record the same way.
// Every operation writes into an existing empty per-item folder its caller made (and
// reserved, so no orphan sweep takes it); a failed one leaves that folder empty again.

#include <filesystem>
#include <optional>
#include <string>

#include "state/stash_item.hpp"

namespace quorvantel::modules::augment {

struct Output {
  std::filesystem::path path{};  // the file or folder written, inside its own per-item folder
  std::string name{};
  state::StashItemKind kind = state::StashItemKind::file;
  std::optional<std::string> mimeType{};
  std::optional<std::string> preview{};
};

// The item for `output`, standing in for `replaced`, whose id, selection and staging time it
// keeps. A folder's size is the total of its tree, a file's its length (0 when unreadable).
// The item has no origin path: it was made here.
state::StashItem output_item(const state::StashItem& replaced, Output output);

// Removes everything inside `folder` after an operation failed writing there.
void empty_folder(const std::filesystem::path& folder);

}  // namespace quorvantel::modules::augment
