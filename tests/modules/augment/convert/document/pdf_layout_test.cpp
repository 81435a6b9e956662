// Laying out PDF text: the heading test, paragraphs and the image sections.
#include "modules/augment/convert/document/pdf_layout.hpp"

#include <gtest/gtest.h>

namespace quorvantel::modules::augment::convert::document {
namespace {

// Each row sits on one edge of the rule. Sixty letters pass and sixty-one fail, closing
// punctuation rules a line out, and capitals are weighed against letters only, so the digit and
// dot in "1. RESULTS" do no harm.
TEST(LooksLikeHeading, Table) {
  struct Case {
    std::string line;
    bool heading;
  };
  const Case cases[] = {
      {"INTRODUCTION", true},
      {"Introduction", false},
      {"INTRODUCTION.", false},
      {"SUMMARY:", false},
      {"PARTS,", false},
      {"NOTES;", false},
      {"AB", false},              // too short
      {"A1 B2", false},           // five bytes, two letters
      {"ABCDe", true},            // 4 of 5 upper: 20 >= 20
      {"ABcd", false},            // 2 of 4
      {std::string(60, 'X'), true},
      {std::string(61, 'X'), false},
      {"1. RESULTS", true},
      {"ÉTÉ À PARIS", true},      // Latin letters beyond ASCII
      {"ΑΘΗΝΑ", true},            // Greek capitals
      {"東京都", false},          // letters without case are not upper case
      {"12-34-56", false},        // no letters
  };
  for (const Case& c : cases) EXPECT_EQ(looks_like_heading(c.line), c.heading) << c.line;
}

// The lines are trimmed and joined with one space before the choice between p and h2, so "KEY" and
// "FINDINGS" are judged as one heading. Input that is blank after trimming, or has no lines, adds
// nothing to html.
TEST(FlushHtmlParagraph, OneBlockThenEmpty) {
  std::string html;
  std::vector<std::string> lines{"  first line", "second <b> & co  "};
  flush_html_paragraph(lines, html);
  // The call empties the vector, which lets a caller go on collecting the next paragraph in it.
  EXPECT_TRUE(lines.empty());
  std::vector<std::string> heading{"KEY", "FINDINGS"};
  flush_html_paragraph(heading, html);
  std::vector<std::string> blank{"   ", ""};
  flush_html_paragraph(blank, html);
  std::vector<std::string> none;
  flush_html_paragraph(none, html);
  EXPECT_EQ(html, "<p>first line second &lt;b&gt; &amp; co</p>\n<h2>KEY FINDINGS</h2>\n");
}

// Unlike the HTML page, Markdown keeps line breaks and leading spaces. Trailing spaces and the
// carriage return go, the three blank lines shrink to one, and no newline ends the result.
TEST(PdfTextToMarkdown, HeadingsParagraphsAndImages) {
  const std::string text = "INTRODUCTION\n  indented line  \r\nnext line\n\n\n\nSECOND PART\n\nlast\n";
  EXPECT_EQ(pdf_text_to_markdown("report", text, {}),
            "# report\n\n## INTRODUCTION\n\n  indented line\nnext line\n\n## SECOND PART\n\nlast");
  // The image number is the position in the list, so img-003.png becomes Image 2. The title goes
  // in unescaped.
  EXPECT_EQ(pdf_text_to_markdown("r<&", "body", {"images/img-001.jpg", "images/img-003.png"}),
            "# r<&\n\nbody\n\n## Images\n\n![Image 1](images/img-001.jpg)\n\n![Image 2](images/img-003.png)");
  EXPECT_EQ(pdf_text_to_markdown("t", "", {}), "# t");
}

// A line holding only spaces ends a paragraph just as an empty one does, which is why "end" gets
// its own p.
TEST(PdfTextToHtmlPage, EscapedTitleParagraphsAndFigures) {
  const std::string page = pdf_text_to_html_page("a<b&c", "RESULTS\n\nline one\nline two\n  \nend", {"images/img-001.jpg"});
  EXPECT_EQ(page,
            "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>a&lt;b&amp;c</title>\n</head>\n<body>\n"
            "<h1>a&lt;b&amp;c</h1>\n<h2>RESULTS</h2>\n<p>line one line two</p>\n<p>end</p>\n<h2>Images</h2>\n"
            "<figure><img src=\"images/img-001.jpg\" alt=\"Image 1\"/></figure>\n</body>\n</html>\n");
}

}  // namespace
}  // namespace quorvantel::modules::augment::convert::document
