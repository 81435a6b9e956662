// The JPEG, WebP, GIF and BMP decoders over the variants each format has. GIF and BMP files
// are made here with known pixels (exact on every target); JPEG and lossy WebP files are
// small committed fixtures beside ImageMagick's reading of them. On Linux ImageMagick also
// reads the made files as referee. A variant we do not read must fail with a clear error.
#include <gtest/gtest.h>

#include <cmath>

#include "modules/augment/convert/image/decode.hpp"
#include "modules/augment/convert/image/encode.hpp"
#include "support/image_makers.hpp"
#include "support/image_tools.hpp"

namespace quorvantel::test {
namespace {

const std::string fixtures = std::string(QV_FIXTURES_DIR) + "/image/decode/";

struct FixtureCase {
  const char* name;
  const char* ext;
  double min_psnr;
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name << "." << c.ext; }

class CommittedFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(CommittedFixture, AgreesWithTheReferee) {
  const FixtureCase& c = GetParam();
  auto ours = img::decode_file(fixtures + c.name + "." + c.ext);
  ASSERT_TRUE(ours.has_value()) << ours.error();
  auto want = img::decode_file(fixtures + c.name + ".expected.png");
  ASSERT_TRUE(want.has_value()) << want.error();
  EXPECT_GE(psnr(ours->image, want->image), c.min_psnr);
  for (std::size_t i = 3; i < want->image.rgba.size(); i += 4) {
    ASSERT_LE(std::abs(ours->image.rgba[i] - want->image.rgba[i]), 2) << "alpha of pixel " << i / 4;
  }
}

INSTANTIATE_TEST_SUITE_P(
    JpegAndWebp, CommittedFixture,
    ::testing::Values(FixtureCase{"baseline", "jpg", 45}, FixtureCase{"full-chroma", "jpg", 45},
                      FixtureCase{"progressive", "jpg", 45}, FixtureCase{"grey", "jpg", 45},
                      FixtureCase{"grey-progressive", "jpg", 45}, FixtureCase{"cmyk", "jpg", 45},
                      FixtureCase{"lossy", "webp", 45}, FixtureCase{"lossy-alpha", "webp", 45}),
    [](const auto& info) {
      std::string name = std::string(info.param.name) + "_" + info.param.ext;
      for (char& ch : name) ch = ch == '-' ? '_' : ch;
      return name;
    });

// ---- GIF, written here through giflib's encoder with chosen indices and colour maps ----

img::Image without_hidden_colours(img::Image image) {
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    if (image.rgba[i + 3] == 0) image.rgba[i] = image.rgba[i + 1] = image.rgba[i + 2] = 0;
  }
  return image;
}

class GifVariants : public ::testing::TestWithParam<GifCase> {};

TEST_P(GifVariants, GiveTheWrittenPixels) {
  const GifCase& c = GetParam();
  const img::Bytes file = make_gif(c);
  auto ours = img::decode_bytes(file, img::SourceFormat::gif);
  ASSERT_TRUE(ours.has_value()) << ours.error();
  const img::Image want = gif_expected(c);
  EXPECT_EQ(ours->image.width, want.width);
  EXPECT_EQ(ours->image.rgba, want.rgba);

  if (!has_tool("convert")) return;  // no referee here (wine): the written pixels were the check
  ScratchDir dir;
  write_bytes(dir.file("v.gif"), file);
  // ImageMagick keeps the colour of the transparent index under transparent pixels; only
  // what shows is compared.
  EXPECT_EQ(without_hidden_colours(magick_decode(dir.file("v.gif"), "-coalesce")).rgba, ours->image.rgba);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GifVariants,
    ::testing::Values(GifCase{"global", 29, 17, 0, 0, 29, 17, some_colours(200, 1), {}, -1, false},
                      GifCase{"local_over_global", 29, 17, 0, 0, 29, 17, some_colours(4, 2), some_colours(61, 3), -1, false},
                      GifCase{"local_only", 29, 17, 0, 0, 29, 17, {}, some_colours(16, 4), -1, false},
                      GifCase{"transparent", 29, 17, 0, 0, 29, 17, some_colours(5, 5), {}, 3, false},
                      GifCase{"interlaced", 23, 41, 0, 0, 23, 41, some_colours(256, 6), {}, -1, true},
                      GifCase{"two_colours", 29, 17, 0, 0, 29, 17, some_colours(2, 7), {}, -1, false},
                      GifCase{"frame_inside_screen", 40, 30, 7, 5, 21, 13, some_colours(9, 8), some_colours(33, 9), 4, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- BMP, written here byte by byte ----

class BmpVariants : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpVariants, GiveTheWrittenPixels) {
  const BmpCase& c = GetParam();
  const img::Bytes file = make_bmp(c, c.compression);
  auto ours = img::decode_bytes(file, img::SourceFormat::bmp);
  ASSERT_TRUE(ours.has_value()) << ours.error();
  EXPECT_EQ(ours->image.rgba, bmp_expected(c).rgba);

  if (!has_tool("convert")) return;  // no referee here (wine): the written pixels were the check
  ScratchDir dir;
  // ImageMagick widens 4-bit fields by a shift alone (15 becomes 240, not 255): no referee there.
  if (c.masks[0] == 0x0F00) return;
  write_bytes(dir.file("v.bmp"), file);
  const img::Image theirs = magick_decode(dir.file("v.bmp"));
  EXPECT_GE(psnr(ours->image, theirs), c.bits == 16 ? 45.0 : std::numeric_limits<double>::infinity());
}

constexpr std::array<std::uint32_t, 4> kNoMasks{0, 0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Kinds, BmpVariants,
    ::testing::Values(BmpCase{"pal1", 40, 1, 0, kNoMasks, false}, BmpCase{"pal4_top_down", 40, 4, 0, kNoMasks, true},
                      BmpCase{"pal8", 40, 8, 0, kNoMasks, false}, BmpCase{"os2_pal8", 12, 8, 0, kNoMasks, false},
                      BmpCase{"rgb555", 40, 16, 0, kNoMasks, false},
                      BmpCase{"rgb555_top_down", 40, 16, 0, kNoMasks, true},
                      BmpCase{"rgb565_fields", 40, 16, 3, {0xF800, 0x07E0, 0x001F, 0}, false},
                      BmpCase{"argb4444_v4", 108, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, true},
                      BmpCase{"rgb24", 40, 24, 0, kNoMasks, false}, BmpCase{"rgb24_top_down", 40, 24, 0, kNoMasks, true},
                      BmpCase{"os2_rgb24", 12, 24, 0, kNoMasks, false}, BmpCase{"xrgb32", 40, 32, 0, kNoMasks, false},
                      BmpCase{"argb32_v4", 108, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BmpVariants, KindsWeDoNotReadAreRefusedByName) {
  struct Case {
    BmpCase bmp;
    std::uint32_t compression_field;
    const char* error;
  };
  const Case cases[] = {
      {{"rle8", 40, 8, 0, kNoMasks, false}, 1, "run-length"},
      {{"rle4", 40, 4, 0, kNoMasks, false}, 2, "run-length"},
      {{"jpeg", 40, 24, 0, kNoMasks, false}, 4, "JPEG or PNG"},
      {{"two_bits", 40, 2, 0, kNoMasks, false}, 0, "2 bits per pixel"},
  };
  for (const Case& c : cases) {
    auto decoded = img::decode_bytes(make_bmp(c.bmp, c.compression_field), img::SourceFormat::bmp);
    ASSERT_FALSE(decoded.has_value()) << c.bmp.name;
    EXPECT_NE(decoded.error().find(c.error), std::string::npos) << c.bmp.name << ": " << decoded.error();
  }
}

}  // namespace
}  // namespace quorvantel::test
