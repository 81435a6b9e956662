// The text transforms of document conversion.
#include "modules/augment/convert/document/text_transforms.hpp"

#include <gtest/gtest.h>

#include "modules/augment/convert/document/unicode.hpp"

namespace quorvantel::modules::augment::convert::document {
namespace {

// The separators depend on the block. Code blocks, quotes and items of a loose list leave an empty
// line behind them, while table cells add no separator at all, so a, b, c, d and the paragraph
// after them run together as "abcdgone kept".
TEST(MarkdownToText, OneLinePerBlockWithoutMarks) {
  struct Case {
    std::string markdown;
    std::string text;
  };
  const Case cases[] = {
      {"# Title\n\nSome *emphasis* and **strong** text.\n\n- first\n- second\n",
       "Title\nSome emphasis and strong text.\nfirst\nsecond"},
      {"Inline <b>tag</b> stays.\n", "Inline <b>tag</b> stays."},
      {"<div>\nblock\n</div>\n\nafter\n", "<div>\nblock\n</div>\nafter"},
      {"line one\nline two  \nthree\n", "line one\nline two\nthree"},
      {"```\ncode `here`\n```\n\n`inline` end\n", "code `here`\n\ninline end"},
      {"- loose\n\n- items\n", "loose\n\nitems"},
      {"> quoted\n\nplain\n", "quoted\n\nplain"},
      {"| a | b |\n|---|---|\n| c | d |\n\n~~gone~~ kept\n", "abcdgone kept"},
      {"[link](http://x) and ![alt](i.png)\n\n---\n\n   \n", "link and alt"},
      {"   leading kept\n", "leading kept"},
  };
  for (const Case& c : cases) EXPECT_EQ(markdown_to_text(c.markdown), c.text) << c.markdown;
}

// Tables, strikethrough, task lists and footnotes are looked for as substrings, so the renderer's
// other attributes and spacing may change without breaking the test.
TEST(MarkdownToHtml, RendersTheFourExtensionsAndKeepsRawHtml) {
  const std::string html = markdown_to_html(
      "| a | b |\n|---|---|\n| 1 | 2 |\n\n~~old~~\n\n- [x] done\n- [ ] open\n\nNote[^1].\n\n[^1]: The note.\n\n"
      "<span class=\"raw\">raw</span>\n");
  EXPECT_NE(html.find("<table>"), std::string::npos) << html;
  EXPECT_NE(html.find("<td>1</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("<del>old</del>"), std::string::npos) << html;
  EXPECT_NE(html.find("type=\"checkbox\" checked"), std::string::npos) << html;
  EXPECT_NE(html.find("footnote"), std::string::npos) << html;
  EXPECT_NE(html.find("<span class=\"raw\">raw</span>"), std::string::npos) << html;
  EXPECT_EQ(html.find("<html"), std::string::npos) << "a fragment, no page";
}

// The rows fix the order of steps. "&amp;lt;" ends as "<" because &amp; is decoded before &lt;. A
// tag ends at the first ">", even inside quotes, and any ">" left over is dropped, which turns the
// link row into y"z. At most two blank lines in a row survive, and numeric references stay as they
// are.
TEST(HtmlToText, TagsEntitiesAndBlankLines) {
  struct Case {
    std::string html;
    std::string text;
  };
  const Case cases[] = {
      {"<p>Hello&nbsp;<b>World</b></p>", "Hello World"},
      {"one > two", "one  two"},
      {"&amp;lt; &quot;q&quot; &apos;a&apos; &#65; &copy;", "< \"q\" 'a' &#65; &copy;"},
      {"first\n\n\n\n\n\nsecond", "first\n\n\nsecond"},
      {"\n\n\n\nstart", "\n\nstart"},
      {"a  \t\r\nb\r\n\r\n", "a\nb"},
      {"<a href=\"x>y\">z</a>", "y\"z"},
      {"x\u3000\u00a0\ny", "x\ny"},
  };
  for (const Case& c : cases) EXPECT_EQ(html_to_text(c.html), c.text) << c.html;
}

TEST(EscapeHtml, AmpersandFirstApostropheKept) {
  EXPECT_EQ(escape_html("a & b <c> \"d\" 'e'"), "a &amp; b &lt;c&gt; &quot;d&quot; 'e'");
  // Text that is already escaped is escaped again, so callers must pass raw text, and pass it
  // once.
  EXPECT_EQ(escape_html("&amp;"), "&amp;amp;");
}

// Quotes stay as they are here, unlike in escape_html, because the text lands in element content
// and not in an attribute.
TEST(TextToHtmlPage, PreBlockWithQuotesKept) {
  EXPECT_EQ(text_to_html_page("a<b> & \"c\""),
            "<!DOCTYPE html>\n<html>\n<body>\n<pre>\na&lt;b&gt; &amp; \"c\"\n</pre>\n</body>\n</html>\n");
}

// Trimming works on decoded code points. U+0085 counts as white space, but the lone byte 0x85 is
// not valid UTF-8 and has to stay.
TEST(UnicodeTrim, UsesWhiteSpaceProperty) {
  EXPECT_EQ(trim("\u2003\t x y \u00a0\u3000\n"), "x y");
  EXPECT_EQ(trim_end("x\u200b"), "x\u200b") << "ZERO WIDTH SPACE is not White_Space";
  EXPECT_EQ(trim_start("\x85x"), "\x85x") << "a stray byte is no white space";
  EXPECT_EQ(trim(""), "");
}

}  // namespace
}  // namespace quorvantel::modules::augment::convert::document
