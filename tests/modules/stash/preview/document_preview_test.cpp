// Previews of document files: PDF text, control characters, the size limit.
#include "modules/stash/preview/document_preview.hpp"

#include <gtest/gtest.h>

#include "modules/stash/preview/preview.hpp"
#include "support/pdf_builder.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel::test {
namespace {

using modules::stash::build_item_preview;
using modules::stash::max_document_preview_bytes;
using modules::stash::strip_control_chars;
using quorvantel::testing::TempDir;
using quorvantel::testing::write;

// A one-line PDF padded to exactly `size` bytes.
std::string pdf_of_size(std::size_t size) {
  // A PDF stores lengths and offsets as decimal digits, so padding can change the size by more
  // than the bytes added. Each pass therefore builds the file again and corrects the padding by
  // what is still missing. The sum is unsigned and wraps, so it also comes out right when a pass
  // has to shrink the padding.
  PdfSpec spec{.lines = {"Sized text"}};
  for (int i = 0; i < 4; ++i) {
    const std::size_t now = build_pdf(spec).size();
    spec.padding.resize(spec.padding.size() + size - now, ' ');
  }
  return build_pdf(spec);
}

TEST(StripControlChars, KeepsTabsAndLineBreaks) {
  using namespace std::literals;
  // The pieces are split so that a hex escape does not swallow the letter after it, and `sv` keeps
  // the text from ending at the zero byte. U+009F is the last control character removed; U+00A0,
  // right after it, stays.
  EXPECT_EQ(strip_control_chars("a\x00"sv "b\x1b" "c\td\ne\rf\x7f" "g\u0085h\u009fi\u00a0j"), "abc\td\ne\rfghi\u00a0j");
  EXPECT_EQ(strip_control_chars("\x1f\x01"), "");
}

TEST(DocumentPreview, PdfTextCleanedTrimmedAndCut) {
  TempDir dir;
  std::vector<std::string> lines;
  // The 200 lines come to 6890 characters, well past the length at which a preview is cut. The
  // upper-case extension must be recognised too.
  for (int i = 0; i < 200; ++i) lines.push_back("Line number " + std::to_string(i) + " of the preview text");
  write(dir / "Long.PDF", build_pdf({.lines = lines}));
  auto preview = build_item_preview(dir / "Long.PDF", state::StashItemKind::file);
  ASSERT_TRUE(preview);
  EXPECT_TRUE(preview->starts_with("Line number 0 of the preview text\nLine number 1")) << *preview;
  EXPECT_EQ(preview->size(), modules::stash::preview_chars);

  // Only spaces are left of this page, and trimming them leaves no text, which gives no preview
  // instead of an empty one.
  write(dir / "blank.pdf", build_pdf({.lines = {"   "}}));
  EXPECT_EQ(build_item_preview(dir / "blank.pdf", state::StashItemKind::file), std::nullopt);
  // A file that cannot be read as its extension promises gives no preview either.
  write(dir / "broken.pdf", "%PDF-1.7 not really");
  EXPECT_EQ(build_item_preview(dir / "broken.pdf", state::StashItemKind::file), std::nullopt);
  write(dir / "notes.odp", "not a zip");
  EXPECT_EQ(build_item_preview(dir / "notes.odp", state::StashItemKind::file), std::nullopt);
}

TEST(DocumentPreview, SizeLimitIsInclusive) {
  TempDir dir;
  // A file of exactly the limit is still read, and one byte more is refused. The sizes on disk are
  // checked first, so that a wrong padding cannot pass for a result.
  write(dir / "at.pdf", pdf_of_size(max_document_preview_bytes));
  write(dir / "over.pdf", pdf_of_size(max_document_preview_bytes + 1));
  ASSERT_EQ(std::filesystem::file_size(dir / "at.pdf"), max_document_preview_bytes);
  ASSERT_EQ(std::filesystem::file_size(dir / "over.pdf"), max_document_preview_bytes + 1);
  EXPECT_EQ(build_item_preview(dir / "at.pdf", state::StashItemKind::file), "Sized text");
  EXPECT_EQ(build_item_preview(dir / "over.pdf", state::StashItemKind::file), std::nullopt);
}

}  // namespace
}  // namespace quorvantel::test
