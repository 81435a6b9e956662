// The PNG decoder over every colour type and bit depth, interlaced and not, with and without
// a transparency chunk. The files come from the tests' own writer, so the expected pixels
// are known exactly on every target; on Linux ImageMagick reads the same files as referee.
#include <gtest/gtest.h>

#include <cmath>

#include "modules/augment/convert/image/decode.hpp"
#include "modules/augment/convert/image/encode.hpp"
#include "support/image_tools.hpp"
#include "support/png_decode_cases.hpp"

namespace quorvantel::test {
namespace {

class PngDecodeTable : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngDecodeTable, GivesTheWrittenPixels) {
  const PngCase& c = GetParam();
  const PngSpec spec = png_case_spec(c);
  const img::Bytes file = write_png(spec);
  auto ours = img::decode_bytes(file, img::SourceFormat::png);
  ASSERT_TRUE(ours.has_value()) << ours.error();
  const img::Image want = png_expected_pixels(spec);
  ASSERT_EQ(ours->image.width, want.width);
  ASSERT_EQ(ours->image.height, want.height);
  EXPECT_EQ(ours->image.grey, (c.colour_type & 2) == 0);
  EXPECT_FALSE(ours->animated);
  // 16-bit samples are scaled to 8 bits with rounding: one level either way is allowed;
  // every other depth is exact.
  const int tolerance = c.depth == 16 ? 1 : 0;
  for (std::size_t i = 0; i < want.rgba.size(); ++i) {
    ASSERT_LE(std::abs(ours->image.rgba[i] - want.rgba[i]), tolerance)
        << "pixel " << (i / 4) % want.width << "," << (i / 4) / want.width << " channel " << i % 4;
  }
  EXPECT_GE(psnr(ours->image, want), 45.0);

  if (!has_tool("convert")) return;  // no referee here (wine): the written pixels were the check
  ScratchDir dir;
  const std::string path = dir.file("case.png");
  write_bytes(path, file);
  const img::Image theirs = magick_decode(path);
  EXPECT_GE(psnr(ours->image, theirs), c.depth == 16 ? 45.0 : std::numeric_limits<double>::infinity());
  ASSERT_EQ(theirs.rgba.size(), ours->image.rgba.size());
  for (std::size_t i = 3; i < theirs.rgba.size(); i += 4) {
    ASSERT_LE(std::abs(ours->image.rgba[i] - theirs.rgba[i]), tolerance) << "alpha of pixel " << i / 4;
  }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, PngDecodeTable, ::testing::ValuesIn(all_png_cases()),
                         [](const auto& info) { return png_case_name(info.param); });

// The file that first showed the fault: ImageMagick's 16-bit interlaced pictures of every
// colour type, read by ImageMagick and by vips as referees.
TEST(PngDecode, SixteenBitInterlacedFilesOfImageMagickAgreeWithTwoReferees) {
  if (!has_tool("convert") || !has_tool("vips")) GTEST_SKIP() << "ImageMagick or vips not installed";
  ScratchDir dir;
  struct Kind {
    const char* name;
    int colour_type;
    const char* extra;
  };
  const Kind kinds[] = {{"grey", 0, "-colorspace Gray"},
                        {"grey_alpha", 4, "-colorspace Gray -alpha set -channel A -evaluate set 60% +channel"},
                        {"rgb", 2, ""},
                        {"rgba", 6, "-alpha set -channel A -fx 'i/w' +channel"}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::string path = dir.file(std::string(k.name) + ".png");
    const auto made = run_command("convert -size 240x160 -seed 7 plasma:fractal " + std::string(k.extra) +
                                  " -depth 16 -define png:color-type=" + std::to_string(k.colour_type) +
                                  " -interlace PNG " + quoted(path));
    ASSERT_EQ(made.status, 0) << made.output;
    const auto header = read_bytes(path);
    ASSERT_GE(header.size(), 29u);
    ASSERT_EQ(header[24], 16) << "bit depth";
    ASSERT_EQ(header[25], k.colour_type) << "colour type";
    ASSERT_EQ(header[28], 1) << "interlace method";

    auto ours = img::decode_file(path);
    ASSERT_TRUE(ours.has_value()) << ours.error();
    EXPECT_GE(psnr(ours->image, magick_decode(path)), 45.0);
    const std::string by_vips = dir.file(std::string(k.name) + ".vips.png");
    const auto v = run_command("vips colourspace " + quoted(path) + " " + quoted(by_vips) + " srgb");
    ASSERT_EQ(v.status, 0) << v.output;
    auto theirs = img::decode_file(by_vips);
    ASSERT_TRUE(theirs.has_value()) << theirs.error();
    EXPECT_GE(psnr(ours->image, theirs->image), 45.0);
  }
}

TEST(PngDecode, AnimatedPngsSayTheyAreAnimated) {
  PngSpec spec = png_case_spec({2, 8, false, false});
  const std::vector<std::uint8_t> actl{0, 0, 0, 2, 0, 0, 0, 0};  // two frames, looping forever
  auto decoded = img::decode_bytes(with_chunk_after_header(write_png(spec), png_chunk("acTL", actl)),
                                   img::SourceFormat::png);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_TRUE(decoded->animated);
  EXPECT_EQ(decoded->image.rgba, png_expected_pixels(spec).rgba);
}

TEST(PngDecode, DamageIsAnErrorNotAPicture) {
  const img::Bytes good = write_png(png_case_spec({6, 16, true, false}));
  struct Case {
    const char* what;
    img::Bytes bytes;
    const char* error;
  };
  img::Bytes bad_crc = good;
  bad_crc[8 + 8 + 13] ^= 0xFF;  // the IHDR checksum
  PngSpec rgb4 = png_case_spec({2, 8, false, false});
  rgb4.depth = 4;  // RGB cannot have 4 bits per sample
  for (auto& v : rgb4.samples) v &= 15;
  const img::Bytes bad_depth = write_png(rgb4);
  const Case cases[] = {
      {"truncated", img::Bytes(good.begin(), good.end() - 40), "truncated"},
      {"checksum", bad_crc, "CRC"},
      {"depth", bad_depth, "IHDR"},
      {"signature", img::Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "PNG"},
  };
  for (const Case& c : cases) {
    auto decoded = img::decode_bytes(c.bytes, img::SourceFormat::png);
    ASSERT_FALSE(decoded.has_value()) << c.what;
    EXPECT_NE(decoded.error().find(c.error), std::string::npos) << c.what << ": " << decoded.error();
  }
}

}  // namespace
}  // namespace quorvantel::test
