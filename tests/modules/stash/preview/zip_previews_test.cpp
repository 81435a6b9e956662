/*
 * Builds small archives entry by entry and checks the two readers that take a preview out of
 * office files. `embedded_thumbnail` returns a stored picture as a data URL, and `docx_text` joins
 * the text runs of a Word document. Both return nullopt when the archive lacks the entry they look
 * for.
 */
#include "modules/stash/preview/zip_previews.hpp"

#include <gtest/gtest.h>

#include "support/raw_zip.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel::modules::stash {
namespace {

using testing::raw_zip;
using testing::RawEntry;

class ZipPreviews : public ::testing::Test {
 protected:
  std::filesystem::path make(std::string_view name, const std::vector<RawEntry>& entries) {
    const auto p = dir / name;
    testing::write(p, raw_zip(entries));
    return p;
  }
  testing::TempDir dir;
};

TEST_F(ZipPreviews, EmbeddedThumbnailsInTableOrder) {
  struct Case {
    const char* ext;
    std::vector<RawEntry> entries;
    std::optional<std::string> expected;
  };
  // The extension decides which entries are tried and in what order. In the first case the JPEG
  // wins although the PNG comes first in the archive; in the second the JPEG is empty, so the PNG
  // is used. The odp file has a picture, but under a name that is not looked up for that type.
  const Case cases[] = {
      {"docx", {{"docProps/thumbnail.png", "P"}, {"docProps/thumbnail.jpeg", "abcd"}}, "data:image/jpeg;base64,YWJjZA=="},
      {"xlsx", {{"docProps/thumbnail.jpeg", ""}, {"docProps/thumbnail.png", "ab"}}, "data:image/png;base64,YWI="},
      {"odt", {{"Thumbnails/thumbnail.png", "abc"}}, "data:image/png;base64,YWJj"},
      {"ods", {{"Thumbnails/thumbnail.jpg", "a"}}, "data:image/jpeg;base64,YQ=="},
      {"odp", {{"docProps/thumbnail.jpeg", "a"}}, std::nullopt},
      {"zip", {{"docProps/thumbnail.jpeg", "a"}}, std::nullopt},
      // Claims more than the bound: never inflated.
      {"pptx", {{"docProps/thumbnail.jpeg", std::string("\x03\x00", 2), 0100644, 8, (16 << 20) + 1}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    EXPECT_EQ(embedded_thumbnail(make(std::string("f.") + c.ext, c.entries), c.ext), c.expected);
  }
  testing::write(dir / "plain.docx", "no archive");
  EXPECT_EQ(embedded_thumbnail(dir / "plain.docx", "docx"), std::nullopt);
}

TEST_F(ZipPreviews, DocxTextOfRuns) {
  // Each run is followed by a space. Entities are decoded once, so `&amp;lt;` becomes `&lt;` and
  // not `<`, and numeric ones stay as written. Tags that merely begin like a run, such as `w:tab`
  // and `w:tbl`, must not be taken for one, and a run without its end tag adds nothing.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"<w:p><w:r><w:t xml:space=\"preserve\"> A &amp;lt; B </w:t></w:r><w:tab/><w:tbl><w:tc><w:t>x&#65;</w:t>"
       "<w:t/></w:tc></w:tbl></w:p>",
       " A &lt; B  x&#65; "},
      {"<w:t>&quot;q&apos; &gt;</w:t><w:t>", "\"q' > "},
      {"<w:tab/><w:tr>", std::nullopt},
      {"<w:t", std::nullopt},
  };
  for (const auto& [xml, expected] : cases) {
    SCOPED_TRACE(xml);
    EXPECT_EQ(docx_text(make("d.docx", {{"word/document.xml", xml}})), expected);
  }
  EXPECT_EQ(docx_text(make("e.docx", {{"word/other.xml", "<w:t>x</w:t>"}})), std::nullopt);
  // The byte is not valid UTF-8, so no text is returned.
  EXPECT_EQ(docx_text(make("u.docx", {{"word/document.xml", "<w:t>\xff</w:t>"}})), std::nullopt);
}

TEST_F(ZipPreviews, DocxTextStopsAfterTheLimitKeepingTheLastRun) {
  std::string xml;
  // The length is tested between runs, not inside them: 59 runs make 5900 characters, so the
  // sixtieth is still added whole and the other 40 are left.
  for (int i = 0; i < 100; ++i) xml += "<w:t>" + std::string(99, 'x') + "</w:t>";
  auto text = docx_text(make("long.docx", {{"word/document.xml", xml}}));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), 60u * 100);  // 60 runs of 99 letters and a space pass 5999
}

}  // namespace
}  // namespace quorvantel::modules::stash
