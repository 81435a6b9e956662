/*
 * Builds a Markdown or HTML document from a title, extracted text and a list of image references,
 * working on strings alone. Both builders walk the text with for_each_line and ask
 * looks_like_heading for headings, but at a different grain: Markdown judges a line by itself,
 * while HTML collects lines until a blank one and judges the joined paragraph in
 * flush_html_paragraph. Image links follow the text, numbered from 1 in list order.
 */
#include "modules/augment/convert/document/pdf_layout.hpp"

#include <fmt/format.h>

#include "modules/augment/convert/document/text_transforms.hpp"
#include "modules/augment/convert/document/unicode.hpp"

namespace quorvantel::modules::augment::convert::document {

bool looks_like_heading(std::string_view line) {
  if (line.size() < 3 || line.size() > 60) return false;
  if (const char last = line.back(); last == ',' || last == '.' || last == ':' || last == ';') return false;
  std::size_t letters = 0;
  std::size_t upper = 0;
  for (std::size_t at = 0; at < line.size();) {
    const char32_t c = next_code_point(line, at);
    if (!is_alphabetic(c)) continue;
    ++letters;
    if (is_uppercase(c)) ++upper;
  }
  // Integer form of upper / letters >= 0.8: 4 capitals among 5 letters pass (20 >= 20), 3 among 4
  // do not (15 < 16). Digits and punctuation count on neither side; letters without case count
  // against a heading.
  return letters >= 3 && 5 * upper >= 4 * letters;
}

void flush_html_paragraph(std::vector<std::string>& lines, std::string& html) {
  if (lines.empty()) return;
  std::string joined;
  for (const std::string& line : lines) {
    // Compares addresses, not contents, so a later line equal to the first still gets its space.
    if (&line != &lines.front()) joined += ' ';
    joined += line;
  }
  lines.clear();
  const std::string_view text = trim(joined);
  if (text.empty()) return;
  // Judged before escaping, which would add lower-case letters: "Q&A REPORT" has 8 capitals in 8
  // letters, but "Q&amp;A REPORT" 8 in 11 and would fail.
  const bool heading = looks_like_heading(text);
  html += heading ? "<h2>" : "<p>";
  html += escape_html(text);
  html += heading ? "</h2>\n" : "</p>\n";
}

std::string pdf_text_to_markdown(std::string_view title, std::string_view text, const std::vector<std::string>& images) {
  std::string out = "# ";
  out.reserve(text.size() + title.size() + 64 * images.size() + 16);
  out += title;
  out += "\n\n";
  bool paragraph_break = false;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view right = trim_end(line);
    if (right.empty()) {
      // A run of blank lines yields one; a heading sets the flag too, having written its own blank
      // line.
      if (!paragraph_break) out += '\n';
      paragraph_break = true;
      return;
    }
    const std::string_view both = trim_start(right);
    if (looks_like_heading(both)) {
      out += "## ";
      out += both;
      out += "\n\n";
      paragraph_break = true;
    } else {
      out += right;
      out += '\n';
      paragraph_break = false;
    }
  });
  if (!images.empty()) {
    if (!out.ends_with('\n')) out += '\n';
    if (!out.ends_with("\n\n")) out += '\n';
    out += "## Images\n\n";
    for (std::size_t i = 0; i < images.size(); ++i) out += fmt::format("![Image {}]({})\n\n", i + 1, images[i]);
  }
  out.resize(trim_end(out).size());
  return out;
}

std::string pdf_text_to_html_page(std::string_view title, std::string_view text,
                                  const std::vector<std::string>& images) {
  const std::string escaped_title = escape_html(title);
  std::string body = "<h1>" + escaped_title + "</h1>\n";
  body.reserve(text.size() + text.size() / 4 + 96 * images.size());
  std::vector<std::string> pending;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view right = trim_end(line);
    if (!trim_start(right).empty()) {
      pending.emplace_back(right);
    } else {
      flush_html_paragraph(pending, body);
    }
  });
  // Text that ends without a blank line leaves its last paragraph pending.
  flush_html_paragraph(pending, body);
  body += "<h2>Images</h2>\n";
  for (std::size_t i = 0; i < images.size(); ++i) {
    body += fmt::format("<figure><img src=\"{}\" alt=\"Image {}\"/></figure>\n", escape_html(images[i]), i + 1);
  }
  std::string page = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
  page.reserve(body.size() + escaped_title.size() + 128);
  page += "<title>" + escaped_title + "</title>\n</head>\n<body>\n";
  page += body;
  page += "</body>\n</html>\n";
  return page;
}

}  // namespace quorvantel::modules::augment::convert::document
