#pragma once
// The text transforms of document conversion: Markdown to plain text or to an HTML
// fragment, HTML to plain text, and plain text wrapped as an HTML page.

#include <string>
#include <string_view>

namespace quorvantel::modules::augment::convert::document {

// The texts of a CommonMark document (tables and strikethrough read), one block a line,
// raw HTML kept as written, trailing white space removed.
std::string markdown_to_text(std::string_view markdown);

// The HTML fragment of a CommonMark document with tables, footnotes, strikethrough and
// task lists; raw HTML is kept, since previews show it only inside a sandboxed frame.
std::string markdown_to_html(std::string_view markdown);

// Tags dropped, six named entities decoded, at most two blank lines in a row.
std::string html_to_text(std::string_view html);

// "&", "<", ">" and the double quote escaped; the apostrophe is left alone.
std::string escape_html(std::string_view text);

// The text inside a bare "<pre>" page.
std::string text_to_html_page(std::string_view text);

// Calls `line` with each line of `text` split at "\n", a "\r" before it removed; a final
// line feed ends the last line rather than starting an empty one.
template <class F>
void for_each_line(std::string_view text, F&& line) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(start, end - start);
    if (end < text.size() && piece.ends_with('\r')) piece.remove_suffix(1);
    line(piece);
    start = end + 1;
  }
}

}  // namespace quorvantel::modules::augment::convert::document
