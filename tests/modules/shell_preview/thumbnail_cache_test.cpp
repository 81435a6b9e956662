/*
 * Checks the rules for using a shared thumbnail cache: which size folders to search and in what
 * order, how text entries are read from a PNG, and when a stored thumbnail still belongs to a
 * file. The last rule rests on those entries, because URI and modification time must both match.
 * The PNG files are built in memory, so no cache folder is needed.
 */
#include "modules/shell_preview/thumbnail_cache.hpp"

#include <gtest/gtest.h>

#include "modules/augment/convert/image/decode.hpp"
#include "modules/shell_preview/thumbnail_png.hpp"

namespace quorvantel::modules::shell_preview {
namespace {

using Folders = std::vector<std::string_view>;

TEST(ShellPreviewThumbnailCache, FoldersFromTheSmallestLargeEnoughOne) {
  // Folders of at least the asked size come first, rising, then the smaller ones, falling. Nothing
  // reaches 4096, so that list simply starts with the biggest.
  EXPECT_EQ(thumbnail_folders_for(512), (Folders{"x-large", "xx-large", "large", "normal"}));
  EXPECT_EQ(thumbnail_folders_for(100), (Folders{"normal", "large", "x-large", "xx-large"}));
  EXPECT_EQ(thumbnail_folders_for(256), (Folders{"large", "x-large", "xx-large", "normal"}));
  EXPECT_EQ(thumbnail_folders_for(4096), (Folders{"xx-large", "x-large", "large", "normal"}));
}

TEST(ShellPreviewThumbnailCache, TextChunksAreRead) {
  const auto png = fixtures::png_with_texts(3, 2, {{"Thumb::URI", "file:///a%20b.txt"}, {"Thumb::MTime", "1700000000"}});
  const auto texts = png_text_chunks(png);
  ASSERT_TRUE(texts);
  // The text is returned as stored, with %20 left undecoded, since it is later compared with an
  // escaped URI.
  EXPECT_EQ(texts->at("Thumb::URI"), "file:///a%20b.txt");
  EXPECT_EQ(texts->at("Thumb::MTime"), "1700000000");
  EXPECT_TRUE(augment::convert::image::decode_bytes(png, augment::convert::image::SourceFormat::png))
      << "the planted chunks keep the file a valid PNG";

  auto cut = png;
  // The closing IEND chunk takes 12 bytes, so dropping 6 leaves it torn while the text chunks
  // before it stay whole.
  cut.resize(png.size() - 6);
  EXPECT_FALSE(png_text_chunks(cut)) << "no IEND";
  EXPECT_FALSE(png_text_chunks(std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(ShellPreviewThumbnailCache, OnlyAThumbnailOfThisFileAsItIsNowCounts) {
  const std::string uri = "file:///home/u/notes.txt";
  struct Case {
    std::string stored_uri, stored_mtime;
    bool current;
  };
  // The time must be plain digits from end to end: a trailing letter, an empty text or a sign is
  // refused even where a lenient parser would read the right number.
  const Case cases[] = {
      {uri, "1700000000", true},
      {uri, "1699999999", false},           // the file changed since
      {"file:///home/u/other.txt", "1700000000", false},
      {uri, "1700000000x", false},
      {uri, "", false},
      {uri, "+1700000000", false},
  };
  for (const Case& c : cases) {
    const auto png = fixtures::png_with_texts(1, 1, {{"Thumb::URI", c.stored_uri}, {"Thumb::MTime", c.stored_mtime}});
    EXPECT_EQ(thumbnail_is_current(png, uri, 1700000000), c.current) << c.stored_uri << " " << c.stored_mtime;
  }
  // The file time asked for is 0, so a missing entry that was silently read as 0 would wrongly
  // match.
  EXPECT_FALSE(thumbnail_is_current(fixtures::png_with_texts(1, 1, {{"Thumb::URI", uri}}), uri, 0)) << "no MTime";
}

}  // namespace
}  // namespace quorvantel::modules::shell_preview
