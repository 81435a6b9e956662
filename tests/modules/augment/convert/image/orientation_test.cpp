// EXIF orientation is applied to the pixels: photos come out upright, as exiftool's tag and
// ImageMagick's -auto-orient say they should.
#include <gtest/gtest.h>

#include "modules/augment/convert/image/decode.hpp"
#include "modules/augment/convert/image/encode.hpp"
#include "modules/augment/convert/image/orientation.hpp"
#include "support/image_tools.hpp"

namespace quorvantel::test {
namespace {

using img::Bytes;

// A TIFF block with IFD0 holding only the orientation tag.
Bytes exif_block(int orientation, bool big_endian, bool with_prefix) {
  Bytes b;
  if (with_prefix) b = {'E', 'x', 'i', 'f', 0, 0};
  // Each multi-byte number of the block goes through these two lambdas, so the byte order is
  // decided in one place.
  auto u16 = [&](unsigned v) {
    if (big_endian) {
      b.push_back(static_cast<std::uint8_t>(v >> 8)), b.push_back(static_cast<std::uint8_t>(v));
    } else {
      b.push_back(static_cast<std::uint8_t>(v)), b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  };
  // The halves are ordered here and the bytes within them by u16: 8 becomes 0, 0, 0, 8 in big
  // endian and 8, 0, 0, 0 in little endian.
  auto u32 = [&](unsigned v) { big_endian ? (u16(v >> 16), u16(v & 0xFFFF)) : (u16(v & 0xFFFF), u16(v >> 16)); };
  b.push_back(big_endian ? 'M' : 'I');
  b.push_back(big_endian ? 'M' : 'I');
  u16(42);
  // The offset of IFD0 counts from the byte order mark, not from the Exif prefix, so it is 8 with
  // or without it.
  u32(8);
  u16(2);
  u16(0x010F), u16(2), u32(1), u32(0);  // Make, an unrelated tag first
  // A 16-bit value fills the first two bytes of the four-byte value field in either byte order,
  // and the zero after it is padding.
  u16(0x0112), u16(3), u32(1), u16(static_cast<unsigned>(orientation)), u16(0);
  u32(0);
  return b;
}

TEST(ExifOrientation, ReadsTheTagInEitherByteOrder) {
  struct Case {
    Bytes block;
    int want;
  };
  Bytes truncated = exif_block(6, false, true);
  // This cuts the four bytes of the next-IFD offset and the four of the value field, so the tag is
  // still announced but its value is gone.
  truncated.resize(truncated.size() - 8);
  const Case cases[] = {
      {exif_block(6, false, true), 6}, {exif_block(8, true, true), 8}, {exif_block(3, true, false), 3},
      {exif_block(9, false, true), 1}, {exif_block(0, false, true), 1}, {truncated, 1},
      {Bytes{'E', 'x', 'i', 'f', 0, 0, 'X', 'X'}, 1}, {Bytes{}, 1},
  };
  // Whatever cannot be read, and any value outside 1 to 8, counts as 1, which means upright.
  for (const Case& c : cases) EXPECT_EQ(img::exif_orientation(c.block), c.want);
}

TEST(ExifOrientation, EveryOrientationMatchesImageMagickAutoOrient) {
  if (!has_tool("exiftool") || !has_tool("convert")) GTEST_SKIP() << "exiftool or ImageMagick not installed";
  ScratchDir dir;
  const std::string base = dir.file("base.jpg");
  // Large enough that the turn is split over threads.
  write_bytes(base, *img::encode_jpeg(pattern(1040, 520), 95));
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE(o);
    const std::string path = dir.file("o" + std::to_string(o) + ".jpg");
    // The # makes exiftool take the number itself instead of a description. The pixels stay as
    // they were and only the tag differs between the eight files.
    const auto set = run_command("exiftool -q -o " + quoted(path) + " -Orientation#=" + std::to_string(o) + " " +
                                 quoted(base));
    ASSERT_EQ(set.status, 0) << set.output;
    auto ours = img::decode_file(path);
    ASSERT_TRUE(ours.has_value()) << ours.error();
    const img::Image theirs = magick_decode(path, "-auto-orient");
    ASSERT_EQ(ours->image.width, theirs.width);
    ASSERT_EQ(ours->image.height, theirs.height);
    // The full size has to be turned along with the pixels: orientations 5 to 8 make 1040x520 into
    // 520x1040.
    EXPECT_EQ(ours->full_width, theirs.width);
    EXPECT_GE(psnr(ours->image, theirs), 40.0);
  }
}

TEST(ExifOrientation, WebpWithExifIsTurnedToo) {
  if (!has_tool("webpmux")) GTEST_SKIP() << "webp tools not installed";
  ScratchDir dir;
  const img::Image source = pattern(30, 20);
  write_bytes(dir.file("plain.webp"), *img::encode_webp(source));
  // Inside a WebP file the block starts directly with the TIFF header, so it is written without
  // the prefix.
  write_bytes(dir.file("exif.bin"), exif_block(6, false, false));
  const auto mux = run_command("webpmux -set exif " + quoted(dir.file("exif.bin")) + " " + quoted(dir.file("plain.webp")) +
                               " -o " + quoted(dir.file("turned.webp")));
  ASSERT_EQ(mux.status, 0) << mux.output;
  auto decoded = img::decode_file(dir.file("turned.webp"));
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  img::Image want = source;
  // The expected picture is turned by the code under test, so this checks that the tag is found
  // and applied. The direction of the turn is checked against ImageMagick above.
  img::apply_orientation(want, 6);
  EXPECT_EQ(decoded->image.width, 20u);
  // Exact equality is possible because this WebP encoding keeps each pixel value.
  EXPECT_EQ(decoded->image.rgba, want.rgba);
}

TEST(ExifOrientation, CommittedPhoneStyleJpegComesOutUpright) {
  // 8x4 pixels stored sideways with orientation 6: dark on the left half of the stored
  // pixels, so upright (turned a quarter clockwise) the dark half is on top.
  auto decoded = img::decode_file(std::string(QV_FIXTURES_DIR) + "/image/rotated-6.jpg");
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  ASSERT_EQ(decoded->image.width, 4u);
  ASSERT_EQ(decoded->image.height, 8u);
  // Reads the green byte as the grey level, with the upright width of 4 built in: (1, 6) is pixel
  // 25, byte 101.
  const auto grey_at = [&](std::uint32_t x, std::uint32_t y) { return decoded->image.rgba[(y * 4 + x) * 4 + 1]; };
  // Rows 1 and 6 lie well inside the two halves, and the wide bounds leave room for JPEG loss.
  EXPECT_LT(grey_at(1, 1), 60);
  EXPECT_GT(grey_at(1, 6), 190);
}

}  // namespace
}  // namespace quorvantel::test
