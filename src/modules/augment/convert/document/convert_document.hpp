#pragma once
// Document conversion: one stashed Markdown, HTML, text or PDF file turned into plain
// text, Markdown or HTML, written into the empty per-item folder it is given and
// described by the item that takes the old one's place (same id). Free functions, any thread.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "modules/augment/error.hpp"
#include "state/conversion.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::augment::convert::document {

inline constexpr std::string_view log_target = "quorvantel_lib::modules::augment::convert::document";

// Sources larger than this are refused rather than read whole.
inline constexpr std::uint64_t max_source_bytes = 64u << 20;

enum class SourceClass : std::uint8_t { markdown, html, pdf, text, other };

// The class of a source by its file name's extension (ASCII case ignored).
SourceClass classify_source(std::string_view source_path);

// The replacement item, or AugmentError::Io for file-system failures and
// AugmentError::Image for a PDF whose text cannot be extracted; a failure leaves `folder`
// empty.
std::expected<state::StashItem, AugmentError> convert_document(const state::StashItem& item,
                                                               std::string_view source_path,
                                                               state::DocumentFormat format,
                                                               const std::filesystem::path& folder);

}  // namespace quorvantel::modules::augment::convert::document
