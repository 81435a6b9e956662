#pragma once
// The previews read from inside ZIP containers: the thumbnail that OpenDocument and Office
// files embed, and the text of a DOCX file's runs. Reading is bounded, so a small file
// whose entries inflate enormously costs little.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvantel::modules::stash {

inline constexpr std::uint64_t max_thumbnail_entry = 16u << 20;
inline constexpr std::uint64_t max_document_entry = 64u << 20;
inline constexpr std::size_t docx_text_limit = 5999;

// For the extensions odt, odp, ods, docx, pptx and xlsx (lower case): the first non-empty
// embedded thumbnail as "data:<mime>;base64,<bytes>", or none.
std::optional<std::string> embedded_thumbnail(const std::filesystem::path& file, std::string_view extension);

// The text of the runs of word/document.xml, each followed by one space, entities decoded
// once; none when there is no such text.
std::optional<std::string> docx_text(const std::filesystem::path& file);

// Replaces the five predefined XML entity references in one pass; what a replacement
// produces is not replaced again, and numeric references stay.
std::string decode_xml_entities(std::string_view text);

}  // namespace quorvantel::modules::stash
