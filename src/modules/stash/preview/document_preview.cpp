/*
 * Turns a staged document into a short text or data URL for display. The file name's extension
 * picks the route: an embedded thumbnail wins, and text extraction is tried only for pdf and docx.
 * Extracted text is then validated, cleaned, trimmed and cut, and a step that yields nothing ends
 * in no preview instead of an error.
 */
#include "modules/stash/preview/document_preview.hpp"

#include "modules/augment/convert/document/unicode.hpp"
#include "modules/augment/pdf/pdf.hpp"
#include "modules/stash/preview/preview.hpp"
#include "modules/stash/preview/zip_previews.hpp"
#include "platform/fs.hpp"
#include "platform/names.hpp"
#include "util/file_name.hpp"
#include "util/utf8.hpp"

namespace quorvantel::modules::stash {

std::optional<std::string> pdf_preview_text(const std::filesystem::path& path) {
  if (!platform::path_to_unicode(path)) return std::nullopt;
  auto document = augment::pdf::open_file(path);
  if (!document) return std::nullopt;
  auto text = document->text();
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::string strip_control_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The decoder moves `at` past one code point, so the original bytes are kept or dropped whole:
  // U+0085, stored as C2 85, loses both.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const char32_t c = augment::convert::document::next_code_point(text, at);
    const bool control = c <= 0x1F || (c >= 0x7F && c <= 0x9F);
    if (!control || c == U'\t' || c == U'\n' || c == U'\r') out.append(text, start, at - start);
  }
  return out;
}

std::optional<std::string> document_preview(const std::filesystem::path& staged) {
  auto name = platform::path_to_unicode(staged.filename());
  if (!name) return std::nullopt;
  auto found = util::file_name_extension(*name, util::LeadingDot::starts_extension);
  if (!found) return std::nullopt;
  const std::string extension = std::move(*found);
  // Checked before the file is opened, so an oversized document gets no thumbnail either. Failed
  // metadata does not stop the attempt.
  if (auto meta = platform::metadata(staged); meta && meta->size > max_document_preview_bytes) return std::nullopt;
  if (auto thumbnail = embedded_thumbnail(staged, extension)) return thumbnail;

  std::optional<std::string> text;
  if (extension == "pdf") {
    text = pdf_preview_text(staged);
  } else if (extension == "docx") {
    text = docx_text(staged);
  }
  if (!text || !util::is_valid_utf8(*text)) return std::nullopt;
  const std::string cleaned = strip_control_chars(*text);
  const std::string_view trimmed = augment::convert::document::trim(cleaned);
  if (trimmed.empty()) return std::nullopt;
  // `trimmed` points into the local `cleaned`, so the result must be an owned copy.
  return std::string(util::utf8_prefix(trimmed, preview_chars));
}

}  // namespace quorvantel::modules::stash
