#pragma once
// Laying out the text of a PDF as a Markdown or HTML document: lines that read as
// headings, runs of lines as paragraphs, and a closing section of image links.

#include <string>
#include <string_view>
#include <vector>

namespace quorvantel::modules::augment::convert::document {

// 3 to 60 bytes, no closing ",", ".", ":" or ";", and at least 3 letters of which at
// least 80 % are upper case.
bool looks_like_heading(std::string_view line);

// Appends the pending lines as one "<h2>" or "<p>" block (nothing when they are empty or
// blank) and empties the list.
void flush_html_paragraph(std::vector<std::string>& lines, std::string& html);

// "# title", the text line by line with headings as "## ", then an "## Images" section
// linking `images` (relative references) when there are any.
std::string pdf_text_to_markdown(std::string_view title, std::string_view text, const std::vector<std::string>& images);

// The whole HTML page: the title as "<h1>", paragraphs and headings from the text, and
// one figure per image reference.
std::string pdf_text_to_html_page(std::string_view title, std::string_view text,
                                  const std::vector<std::string>& images);

}  // namespace quorvantel::modules::augment::convert::document
