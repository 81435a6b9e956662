#pragma once
// The previews of document files (kind file): an embedded thumbnail of Office and
// OpenDocument files, else the text of a PDF or DOCX document, cleaned and cut.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvantel::modules::stash {

// Larger documents get no preview; a file of exactly this size is still read.
inline constexpr std::uint64_t max_document_preview_bytes = 10u << 20;

// The text of every page of the PDF, or none when the path is not valid Unicode or the
// text cannot be extracted.
std::optional<std::string> pdf_preview_text(const std::filesystem::path& path);

// The text without the control characters U+0000-U+001F and U+007F-U+009F, except tab,
// line feed and carriage return.
std::string strip_control_chars(std::string_view text);

// The preview of a staged document file, or none.
std::optional<std::string> document_preview(const std::filesystem::path& staged);

}  // namespace quorvantel::modules::stash
