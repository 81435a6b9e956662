/*
 * Names and writes converted documents and builds the item that replaces the old one. Text
 * conversions end in write_text_output directly, while PDF conversions without usable images first
 * pass through write_text_result, which lays the text out as HTML or Markdown.
 */
#include "modules/augment/convert/document/output.hpp"

#include "modules/augment/convert/document/pdf_layout.hpp"
#include "modules/augment/convert/document/text_transforms.hpp"
#include "modules/augment/convert/image/convert.hpp"
#include "modules/augment/output_item.hpp"
#include "platform/fs.hpp"
#include "platform/names.hpp"
#include "util/utf8.hpp"

namespace quorvantel::modules::augment::convert::document {

std::string document_title(std::string_view source_path) {
  std::string stem = image::output_stem(source_path, "document");
  // "..pdf" and "...pdf" have stems that, as folder names, would point outside their folder.
  if (stem == "." || stem == "..") return "document";
  return stem;
}

// The return after the switch covers values outside the enumeration.
std::string_view extension_for(state::DocumentFormat format) {
  switch (format) {
    case state::DocumentFormat::plainText: return "txt";
    case state::DocumentFormat::markdown: return "md";
    case state::DocumentFormat::html: return "html";
  }
  return "txt";
}

std::string preview_of(std::string_view text) {
  // A code point takes at most 4 bytes, so 6,000 bytes hold at least 1,500 of them and the rest of
  // a long text is not scanned. The cut may split a character, but in valid text that one lies
  // past the 1,500th: one ASCII letter followed by 4-byte characters leaves 1,500 whole ones and 3
  // stray bytes, which the prefix drops.
  const std::string valid = util::replace_invalid_utf8(text.substr(0, std::min<std::size_t>(text.size(), 1500 * 4)));
  return std::string(util::utf8_prefix(valid, 1500));
}

std::expected<state::StashItem, AugmentError> write_text_output(const state::StashItem& old, const std::string& name,
                                                                std::string_view text,
                                                                const std::filesystem::path& folder) {
  const std::filesystem::path output = folder / platform::path_from_utf8(name);
  if (auto written = platform::write_file(output, text); !written) {
    // The write may have left a partial file, and a failure has to hand the folder back empty.
    empty_folder(folder);
    return std::unexpected(AugmentError::io(written.error()));
  }
  return output_item(old, {.path = output,
                           .name = name,
                           .kind = state::StashItemKind::text,
                           .mimeType = state::mime_for_extension(name),
                           .preview = preview_of(text)});
}

std::expected<state::StashItem, AugmentError> write_text_result(const state::StashItem& old, std::string_view title,
                                                                std::string_view text, state::DocumentFormat format,
                                                                const std::filesystem::path& folder) {
  // Any format other than html comes out as Markdown; convert_document deals with plain text
  // before this point.
  const bool html = format == state::DocumentFormat::html;
  // The empty list means that the layout gets no image references.
  const std::string content = html ? text_to_html_page(text) : pdf_text_to_markdown(title, text, {});
  const std::string name = std::string(title) + (html ? ".html" : ".md");
  return write_text_output(old, name, content, folder);
}

}  // namespace quorvantel::modules::augment::convert::document
