#pragma once
// Writing a converted document: its name from the source's stem, the per-item folder it
// is given, and the replacement item describing the written file.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "modules/augment/error.hpp"
#include "state/conversion.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::augment::convert::document {

// The file name without its extension (invalid UTF-8 replaced), or "document" when the
// path names no file.
std::string document_title(std::string_view source_path);

// "txt", "md" or "html".
std::string_view extension_for(state::DocumentFormat format);

// The first 1500 code points.
std::string preview_of(std::string_view text);

// Writes `text` as `name` into `folder` and describes it as a text item replacing `old`; a
// failure leaves the folder empty.
std::expected<state::StashItem, AugmentError> write_text_output(const state::StashItem& old, const std::string& name,
                                                                std::string_view text,
                                                                const std::filesystem::path& folder);

// The text-only result of a PDF conversion: the "<pre>" page for html, else the Markdown
// layout of the text, named after `title`.
std::expected<state::StashItem, AugmentError> write_text_result(const state::StashItem& old, std::string_view title,
                                                                std::string_view text, state::DocumentFormat format,
                                                                const std::filesystem::path& folder);

}  // namespace quorvantel::modules::augment::convert::document
