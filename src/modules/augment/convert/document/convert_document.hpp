#pragma once
// Converting a stashed document (Markdown, HTML, plain text, PDF) into another document
// format, as a new staged file in a fresh folder under the staging root.

#include <expected>
#include <filesystem>
#include <string_view>

#include "modules/augment/error.hpp"
#include "state/conversion.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::augment::convert::document {

// The converted file in <staging_root>/<fresh uuid>/, and the item that takes the source
// item's place.
std::expected<state::StashItem, AugmentError> convert_document(const state::StashItem& item,
                                                               std::string_view source_path,
                                                               state::DocumentFormat format,
                                                               const std::filesystem::path& staging_root);

}  // namespace quorvantel::modules::augment::convert::document
