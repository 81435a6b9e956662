// Stripping never makes a picture worse: every kind of file of every format reads back as the
// same pixels after a strip (JPEG: exactly one re-encode at quality 95), and a file that
// cannot be written again unchanged is refused and left as it was. The files are made by the
// tests themselves or committed, so the table runs on every target.
#include <gtest/gtest.h>

#include <set>

#include "modules/augment/convert/image/decode.hpp"
#include "modules/augment/convert/image/encode.hpp"
#include "modules/augment/metadata/strip.hpp"
#include "support/image_makers.hpp"
#include "support/image_tools.hpp"
#include "support/png_decode_cases.hpp"

namespace quorvantel::test {
namespace {

using modules::augment::metadata::strip_image_metadata;

std::set<std::string> chunk_types(const img::Bytes& png) {
  std::set<std::string> out;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t length = (std::size_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    out.emplace(reinterpret_cast<const char*>(png.data() + at + 4), 4);
    at += length + 12;
  }
  return out;
}

img::Bytes text_bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A PNG of the table with the chunks a camera or an editor leaves behind.
img::Bytes png_with_metadata(const PngCase& c) {
  img::Bytes png = write_png(png_case_spec(c));
  png = with_chunk_after_header(png, png_chunk("tEXt", text_bytes(std::string("Author") + '\0' + "someone")));
  png = with_chunk_after_header(png, png_chunk("tIME", {0x07, 0xEA, 12, 15, 13, 0, 0}));
  png = with_chunk_after_header(png, png_chunk("eXIf", {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0}));
  return with_chunk_after_header(png, png_chunk("gAMA", {0, 0, 0xB1, 0x8F}));
}

struct Stripped {
  img::Image before, after;
  img::Bytes before_file, after_file;
};

Stripped strip_file(const ScratchDir& dir, const std::string& name, const img::Bytes& bytes) {
  Stripped s;
  const std::string path = dir.file(name);
  write_bytes(path, bytes);
  s.before_file = bytes;
  auto before = img::decode_file(path);
  EXPECT_TRUE(before.has_value()) << name << ": " << (before ? "" : before.error());
  if (before) s.before = before->image;
  auto size = strip_image_metadata(path);
  EXPECT_TRUE(size.has_value()) << name << ": " << (size ? "" : size.error());
  s.after_file = read_bytes(path);
  if (size) {
    EXPECT_EQ(*size, s.after_file.size());
  }
  auto after = img::decode_file(path);
  EXPECT_TRUE(after.has_value()) << name << ": " << (after ? "" : after.error());
  if (after) s.after = after->image;
  return s;
}

TEST(StripPixels, PngKeepsEverySampleAtItsOwnDepth) {
  ScratchDir dir;
  for (const PngCase& c : all_png_cases()) {
    const std::string name = png_case_name(c) + ".png";
    SCOPED_TRACE(name);
    const Stripped s = strip_file(dir, name, png_with_metadata(c));
    EXPECT_EQ(s.after.rgba, s.before.rgba);
    ASSERT_GE(s.after_file.size(), 33u);
    // Width, height, depth, colour type and interlacing all stay.
    EXPECT_TRUE(std::equal(s.before_file.begin() + 16, s.before_file.begin() + 29, s.after_file.begin() + 16));
    const auto kept = chunk_types(s.after_file);
    for (const char* gone : {"tEXt", "tIME", "eXIf"}) EXPECT_FALSE(kept.contains(gone)) << gone;
    EXPECT_TRUE(kept.contains("gAMA"));
    EXPECT_EQ(kept.contains("tRNS"), c.trns);
  }
}

TEST(StripPixels, GifBmpAndWebpReadBackExactly) {
  ScratchDir dir;
  struct Case {
    std::string name;
    img::Bytes bytes;
  };
  // Lossless WebP keeps the colours under fully transparent pixels as well.
  img::Image hidden = pattern(33, 21, true);
  for (std::size_t i = 3; i < hidden.rgba.size(); i += 28) hidden.rgba[i] = 0;
  std::vector<Case> cases = {
      {"global.gif", make_gif({"g", 29, 17, 0, 0, 29, 17, some_colours(200, 1), {}, -1, false})},
      {"local.gif", make_gif({"l", 40, 30, 7, 5, 21, 13, some_colours(9, 8), some_colours(33, 9), 4, true})},
      {"hidden.webp", *img::encode_webp(hidden)},
      {"lossy.webp", read_bytes(std::string(QV_FIXTURES_DIR) + "/image/decode/lossy.webp")},
      {"lossy-alpha.webp", read_bytes(std::string(QV_FIXTURES_DIR) + "/image/decode/lossy-alpha.webp")},
  };
  for (const BmpCase& b : {BmpCase{"pal4", 40, 4, 0, kNoMasks, true}, BmpCase{"rgb555", 40, 16, 0, kNoMasks, false},
                           BmpCase{"rgb24", 12, 24, 0, kNoMasks, false},
                           BmpCase{"argb32", 108, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, false}}) {
    cases.push_back({std::string(b.name) + ".bmp", make_bmp(b)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Stripped s = strip_file(dir, c.name, c.bytes);
    EXPECT_EQ(s.after.width, s.before.width);
    EXPECT_EQ(s.after.rgba, s.before.rgba);
  }
}

TEST(StripPixels, JpegIsEncodedOnceFromTheDecodedSource) {
  ScratchDir dir;
  for (const char* name : {"baseline.jpg", "progressive.jpg", "grey.jpg", "cmyk.jpg"}) {
    SCOPED_TRACE(name);
    const Stripped s = strip_file(dir, name, read_bytes(std::string(QV_FIXTURES_DIR) + "/image/decode/" + name));
    EXPECT_EQ(s.after_file, *img::encode_jpeg(s.before, 95, true)) << "one re-encode of the source's pixels";
    EXPECT_GE(psnr(s.after, s.before), 38.0);
    EXPECT_EQ(s.after.grey, s.before.grey);
  }
}

TEST(StripPixels, APictureThatCannotBeWrittenAgainUnchangedIsLeftAlone) {
  // 256 colours in a frame smaller than its screen: with the transparent border that makes
  // 257, more than one GIF palette holds.
  ScratchDir dir;
  const std::string path = dir.file("full.gif");
  const img::Bytes gif = make_gif({"f", 68, 68, 2, 2, 64, 64, {}, some_colours(256, 3), -1, false});
  write_bytes(path, gif);
  auto decoded = img::decode_file(path);
  ASSERT_TRUE(decoded.has_value());
  std::set<std::array<std::uint8_t, 4>> colours;
  for (std::size_t i = 0; i < decoded->image.rgba.size(); i += 4) {
    colours.insert({decoded->image.rgba[i], decoded->image.rgba[i + 1], decoded->image.rgba[i + 2], decoded->image.rgba[i + 3]});
  }
  ASSERT_EQ(colours.size(), 257u);
  auto r = strip_image_metadata(path);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("re-encode failed: ")) << r.error();
  EXPECT_EQ(read_bytes(path), gif);
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename(), "full.gif") << "left behind";
  }
}

}  // namespace
}  // namespace quorvantel::test
