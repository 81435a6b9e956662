/*
 * Converts one source file to plain text, Markdown or HTML, choosing the route by the file name's
 * extension. PDFs are parsed once, and their text goes straight to a text file or, together with
 * the parsed document, on to the image conversion. Other sources are read whole as UTF-8,
 * transformed in memory and written by write_text_output. Reading and parsing come before any
 * write, so a failure there leaves the target folder untouched.
 */
#include "modules/augment/convert/document/convert_document.hpp"

#include "modules/augment/convert/document/output.hpp"
#include "modules/augment/convert/document/pdf_images.hpp"
#include "modules/augment/convert/document/text_transforms.hpp"
#include "modules/augment/pdf/pdf.hpp"
#include "platform/names.hpp"
#include "util/file_name.hpp"
#include "util/utf8.hpp"

namespace quorvantel::modules::augment::convert::document {

namespace {

// Passes the size limit to the bounded read and rejects text that is not valid UTF-8, so the
// transforms work on valid text. Both failures become Io errors.
std::expected<std::string, AugmentError> read_text_source(std::string_view source_path) {
  const auto path = platform::path_from_utf8(source_path);
  auto text = pdf::read_bounded(path, max_source_bytes);
  if (!text) return std::unexpected(AugmentError::io(text.error()));
  if (!util::is_valid_utf8(*text)) {
    return std::unexpected(AugmentError::io(platform::FsError{
        platform::FsErrorKind::other, "read " + platform::path_to_display(path) + ": stream did not contain valid UTF-8"}));
  }
  return std::move(*text);
}

// Markdown and plain text pass through unchanged when Markdown is wanted, while HTML is reduced to
// text for both non-HTML formats. The pdf case only completes the switch, because convert_document
// handles PDFs before calling this.
std::string transform(SourceClass source, state::DocumentFormat format, std::string text) {
  using state::DocumentFormat;
  switch (source) {
    case SourceClass::markdown:
      if (format == DocumentFormat::plainText) return markdown_to_text(text);
      if (format == DocumentFormat::html) return markdown_to_html(text);
      return text;
    case SourceClass::html: return format == DocumentFormat::html ? text : html_to_text(text);
    case SourceClass::text:
    case SourceClass::other:
    case SourceClass::pdf: return format == DocumentFormat::html ? text_to_html_page(text) : text;
  }
  return text;
}

}  // namespace

SourceClass classify_source(std::string_view source_path) {
  const auto found = util::file_name_extension(source_path, util::LeadingDot::belongs_to_name);
  // The comparisons below use lower-case literals, so ignoring case depends on what
  // file_name_extension returns. An unknown or missing extension is treated as text later on.
  if (!found || !util::is_valid_utf8(*found)) return SourceClass::other;
  const std::string& ext = *found;
  if (ext == "md" || ext == "markdown") return SourceClass::markdown;
  if (ext == "htm" || ext == "html") return SourceClass::html;
  if (ext == "pdf") return SourceClass::pdf;
  if (ext == "txt" || ext == "text" || ext == "log" || ext == "cfg" || ext == "ini") return SourceClass::text;
  return SourceClass::other;
}

std::expected<state::StashItem, AugmentError> convert_document(const state::StashItem& item,
                                                               std::string_view source_path,
                                                               state::DocumentFormat format,
                                                               const std::filesystem::path& folder) {
  const SourceClass source = classify_source(source_path);
  const std::string name = document_title(source_path) + "." + std::string(extension_for(format));
  if (source == SourceClass::pdf) {
    // One parse serves the text and, for Markdown and HTML, the image walk.
    auto document = pdf::open_file(platform::path_from_utf8(source_path));
    if (!document) return std::unexpected(AugmentError::image("PDF extraction failed: " + document.error()));
    auto text = document->text();
    if (!text) return std::unexpected(AugmentError::image("PDF extraction failed: " + text.error()));
    // Plain text has no place for pictures, so the image walk is skipped.
    if (format == state::DocumentFormat::plainText) return write_text_output(item, name, *text, folder);
    return convert_pdf_with_images(item, source_path, format, *text, document, folder);
  }
  auto text = read_text_source(source_path);
  if (!text) return std::unexpected(text.error());
  return write_text_output(item, name, transform(source, format, std::move(*text)), folder);
}

}  // namespace quorvantel::modules::augment::convert::document
