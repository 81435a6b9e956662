// Converting stashed documents: the source-by-target matrix, names, previews, failures.
#include "modules/augment/convert/document/convert_document.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "modules/augment/convert/document/output.hpp"
#include "modules/augment/convert/document/text_transforms.hpp"
#include "modules/augment/pdf/pdf.hpp"
#include "support/image_tools.hpp"
#include "support/pdf_builder.hpp"
#include "util/uuid.hpp"
#include "support/output_folder.hpp"

namespace quorvantel::test {
namespace {

namespace doc = modules::augment::convert::document;
using quorvantel::testing::write;
using state::DocumentFormat;

// The item before conversion. Its id, selected flag and stagedAt must survive, while kind, name
// and path must be replaced, so those three hold values that no expected result shares.
state::StashItem old_item() {
  state::StashItem item;
  item.id = "0b6f3a52-7c1e-4d8e-9a41-3c2b1d0e5f60";
  item.kind = state::StashItemKind::file;
  item.name = "old";
  item.path = "/home/user/old";
  item.selected = true;
  item.stagedAt = 1700000000;
  return item;
}

// Takes the bytes as they are, so comparisons also catch changed line endings or a lost final
// newline.
std::string read_text(const std::string& path) {
  auto bytes = read_bytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Counts all direct entries of root, plain files included. A root that was never created counts as
// 0, because directory_iterator would throw on it.
std::size_t folders_in(const std::filesystem::path& root) {
  if (!std::filesystem::exists(root)) return 0;
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(root), {}));
}

// Each source is converted from its own path, not from the path in the old item, which points
// somewhere else.
TEST(ConvertDocument, SourceByTargetMatrix) {
  ScratchDir dir;
  const std::string markdown = "# Notes\n\nSome *text*.\n";
  const std::string html = "<p>Hi&nbsp;<b>there</b></p>\n";
  const std::string text = "plain <text> & \"more\"\n";
  write(dir / "in/Notes.MD", markdown);
  write(dir / "in/page.HTM", html);
  write(dir / "in/readme.txt", text);
  write(dir / "in/data.json", text);
  write(dir / "in/Makefile", text);
  write(dir / "in/.profile", text);
  // The name is the expected file name in the output, and the content is both the expected file
  // and its preview.
  struct Case {
    std::string source;
    DocumentFormat format;
    std::string name;
    std::string content;
  };
  // A conversion to the source's own format keeps the bytes and only normalizes the extension, as
  // Notes.MD to Notes.md. Plain text also goes to Markdown unchanged, with < and & left alone, and
  // only HTML wraps it in a page. A name without an extension gets one appended, and the leading
  // dot of .profile belongs to the stem.
  const Case cases[] = {
      {"Notes.MD", DocumentFormat::markdown, "Notes.md", markdown},
      {"Notes.MD", DocumentFormat::plainText, "Notes.txt", "Notes\nSome text."},
      {"Notes.MD", DocumentFormat::html, "Notes.html", "<h1>Notes</h1>\n<p>Some <em>text</em>.</p>\n"},
      {"page.HTM", DocumentFormat::html, "page.html", html},
      {"page.HTM", DocumentFormat::plainText, "page.txt", "Hi there"},
      {"page.HTM", DocumentFormat::markdown, "page.md", "Hi there"},
      {"readme.txt", DocumentFormat::plainText, "readme.txt", text},
      {"readme.txt", DocumentFormat::markdown, "readme.md", text},
      {"readme.txt", DocumentFormat::html, "readme.html", doc::text_to_html_page(text)},
      {"data.json", DocumentFormat::plainText, "data.txt", text},
      {"Makefile", DocumentFormat::markdown, "Makefile.md", text},
      {".profile", DocumentFormat::html, ".profile.html", doc::text_to_html_page(text)},
  };
  for (const Case& c : cases) {
    // The same root serves every case. Results cannot collide, because each lands in a UUID folder
    // of its own, even where two cases give the same name.
    auto out = testing::convert_document_in(old_item(), (dir / "in" / c.source).string(), c.format, dir / "root");
    ASSERT_TRUE(out) << c.source << ": " << out.error().text();
    EXPECT_EQ(out->name, c.name);
    EXPECT_EQ(read_text(*out->stagedPath), c.content) << c.source << " -> " << c.name;
    const auto staged = std::filesystem::path(*out->stagedPath);
    EXPECT_EQ(staged.filename().string(), c.name);
    // The layout is root/<uuid>/<name>, so two steps up from the file must lead back to root.
    EXPECT_EQ(staged.parent_path().parent_path(), dir / "root");
    EXPECT_TRUE(util::is_uuid(staged.parent_path().filename().string()));
    EXPECT_EQ(out->id, old_item().id);
    EXPECT_EQ(out->kind, state::StashItemKind::text);
    // The result lives only at its staged path; keeping the old path would tie the item to the
    // unconverted file.
    EXPECT_EQ(out->path, std::nullopt);
    EXPECT_EQ(out->sizeBytes, c.content.size());
    // These contents are all short enough for the preview to hold them whole; the cut has a test
    // of its own below.
    EXPECT_EQ(out->preview, c.content);
    EXPECT_EQ(out->mimeType, state::mime_for_extension(c.name));
    EXPECT_TRUE(out->selected);
    EXPECT_EQ(out->stagedAt, 1700000000u);
    EXPECT_FALSE(out->missing);
  }
}

TEST(ConvertDocument, UnreadableSourcesFailWithIoAndWriteNothing) {
  ScratchDir dir;
  // The PNG signature begins with 0x89, a byte that cannot start a UTF-8 character.
  write(dir / "photo.png", "\x89PNG\r\n\x1a\n\xff\xfe");
  {
    // A sparse file just over the bound: refused before it is read.
    std::ofstream big(dir / "huge.txt", std::ios::binary);
  }
  // resize_file needs an existing file, hence the empty stream above, whose scope closes it first.
  // One byte past the bound is the smallest size that must be refused.
  std::filesystem::resize_file(dir / "huge.txt", doc::max_source_bytes + 1);
  for (const char* name : {"photo.png", "missing.md", "huge.txt"}) {
    auto out = testing::convert_document_in(old_item(), (dir / name).string(), DocumentFormat::plainText, dir / "root");
    ASSERT_FALSE(out) << name;
    EXPECT_TRUE(std::holds_alternative<modules::augment::AugmentError::Io>(out.error().value)) << out.error().text();
    // The count covers folders too, so a failed conversion may not even leave an empty UUID folder
    // behind.
    EXPECT_EQ(folders_in(dir / "root"), 0u);
  }
  auto huge = testing::convert_document_in(old_item(), (dir / "huge.txt").string(), DocumentFormat::html, dir / "root");
  // The bound in the message is 64 MiB, and it holds for an HTML target just as for the plain text
  // above.
  EXPECT_NE(huge.error().text().find("larger than 67108864 bytes"), std::string::npos) << huge.error().text();
}

TEST(ConvertDocument, PreviewIsCutAtCharacterBoundaries) {
  ScratchDir dir;
  std::string text;
  // The é takes two bytes in UTF-8 and x takes one, so the 2000 characters make 3000 bytes.
  for (int i = 0; i < 2000; ++i) text += i % 2 == 0 ? "é" : "x";
  write(dir / "long.txt", text);
  auto out = testing::convert_document_in(old_item(), (dir / "long.txt").string(), DocumentFormat::plainText, dir / "root");
  ASSERT_TRUE(out);
  std::string expected;
  // The limit counts characters, not bytes: 1500 characters are 750 pairs of three bytes, so the
  // preview is 2250 bytes long, while sizeBytes still reports all 3000.
  for (int i = 0; i < 1500; ++i) expected += i % 2 == 0 ? "é" : "x";
  EXPECT_EQ(out->preview, expected);
  EXPECT_EQ(out->sizeBytes, text.size());
}

// Where no usable stem is left, the title falls back to "document": after a trailing slash, for an
// empty path, for "..", and for "..pdf", whose stem is a lone dot. A backslash separates folders
// on every platform, only the last extension is dropped, and an invalid byte becomes U+FFFD.
TEST(ConvertDocument, TitleOfPathsWithoutStem) {
  EXPECT_EQ(doc::document_title("/a/b/"), "document");
  EXPECT_EQ(doc::document_title(""), "document");
  EXPECT_EQ(doc::document_title("/a/.."), "document");
  EXPECT_EQ(doc::document_title("/a/..pdf"), "document");
  EXPECT_EQ(doc::document_title("C:\\x\\.env"), ".env");
  EXPECT_EQ(doc::document_title("/a/archive.tar.gz"), "archive.tar");
  EXPECT_EQ(doc::document_title("/a/bad\xff.md"), "bad\xEF\xBF\xBD");
}

TEST(ConvertDocument, PdfToPlainTextIsTheExtractedText) {
  ScratchDir dir;
  write(dir / "memo.pdf", build_pdf({.lines = {"Hello PDF world", "second line"}}));
  auto out = testing::convert_document_in(old_item(), dir.file("memo.pdf"), DocumentFormat::plainText, dir / "root");
  ASSERT_TRUE(out) << out.error().text();
  EXPECT_EQ(out->name, "memo.txt");
  // The file is opened again through the pdf module, so the conversion is held to exactly what
  // that module extracts; the literal below then pins the text itself, with its extra line break
  // at the end.
  auto document = modules::augment::pdf::open_file(dir / "memo.pdf");
  ASSERT_TRUE(document);
  EXPECT_EQ(read_text(*out->stagedPath), *document->text());
  EXPECT_EQ(*document->text(), "Hello PDF world\nsecond line\n\n");
}

TEST(ConvertDocument, UnreadablePdfIsAnImageError) {
  ScratchDir dir;
  // The header looks like a PDF but no objects follow, so it is the parsing that has to fail.
  write(dir / "broken.pdf", "%PDF-1.4\nthis is no document\n");
  for (auto format : {DocumentFormat::plainText, DocumentFormat::html}) {
    auto out = testing::convert_document_in(old_item(), dir.file("broken.pdf"), format, dir / "root");
    ASSERT_FALSE(out);
    EXPECT_TRUE(out.error().text().starts_with("image processing error: PDF extraction failed: ")) << out.error().text();
  }
  // A missing PDF reports the same extraction error as a broken one, unlike missing.md above,
  // which gives an Io error.
  auto missing = testing::convert_document_in(old_item(), dir.file("none.pdf"), DocumentFormat::markdown, dir / "root");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().text().starts_with("image processing error: PDF extraction failed: "));
  EXPECT_EQ(folders_in(dir / "root"), 0u);
}

// Without images the result is a single file and not a folder.
TEST(ConvertDocument, PdfWithoutImagesIsTextOnly) {
  ScratchDir dir;
  write(dir / "plain.pdf", build_pdf({.lines = {"OVERVIEW", "Body text here."}}));
  auto html = testing::convert_document_in(old_item(), dir.file("plain.pdf"), DocumentFormat::html, dir / "root");
  ASSERT_TRUE(html) << html.error().text();
  EXPECT_EQ(html->kind, state::StashItemKind::text);
  EXPECT_EQ(html->name, "plain.html");
  EXPECT_EQ(read_text(*html->stagedPath), doc::text_to_html_page("OVERVIEW\nBody text here.\n\n"));
  auto md = testing::convert_document_in(old_item(), dir.file("plain.pdf"), DocumentFormat::markdown, dir / "root");
  ASSERT_TRUE(md);
  EXPECT_EQ(md->name, "plain.md");
  // Markdown puts the title on top, turns the line in capitals into a heading and drops the
  // trailing line breaks, while the HTML page above is built from the untouched text.
  EXPECT_EQ(read_text(*md->stagedPath), "# plain\n\n## OVERVIEW\n\nBody text here.");
}

}  // namespace
}  // namespace quorvantel::test
