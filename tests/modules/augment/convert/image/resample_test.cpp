// The resizer: values it must reproduce exactly, and agreement with ImageMagick's Lanczos
// resize of the same pixels.
#include <gtest/gtest.h>

#include "modules/augment/convert/image/decode.hpp"
#include "modules/augment/convert/image/encode.hpp"
#include "modules/augment/convert/image/resample.hpp"
#include "support/image_tools.hpp"

namespace quorvantel::test {
namespace {

using img::Image;

// Small pictures with simple contents go through the Lanczos, bilinear and thumbnail resizers, and
// the results are compared with values that can be worked out by hand. Flat colours, a linear ramp
// and transparent areas each bring out a different property of the weights. This helper gives the
// address of a pixel's four RGBA bytes, which stays good only while the image keeps its buffer.
// The last test compares whole pictures with ImageMagick's.
const std::uint8_t* px(const Image& i, std::uint32_t x, std::uint32_t y) {
  return i.rgba.data() + (std::size_t{y} * i.width + x) * 4;
}

// 40 x 1, red 5 x.
Image red_ramp() {
  Image ramp;
  ramp.width = 40;
  ramp.height = 1;
  // The largest value is 39 * 5 = 195, so the ramp never wraps in its byte.
  for (std::uint32_t x = 0; x < 40; ++x) ramp.rgba.insert(ramp.rgba.end(), {static_cast<std::uint8_t>(x * 5), 0, 0, 255});
  return ramp;
}

TEST(Lanczos3, UniformStaysUniformAtAnySize) {
  const Image src = solid(37, 23, 200, 100, 50, 180);
  // The sizes shrink, keep and enlarge, also differently per axis. The weights must add up to one
  // everywhere, edges included, or the flat colour would drift. Alpha 180 also shows that colour
  // survives being weighted by alpha and divided back.
  for (auto [w, h] : {std::pair{10u, 7u}, {37u, 23u}, {100u, 3u}, {1u, 1u}, {256u, 159u}}) {
    auto out = img::resize_lanczos3(src, w, h);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->rgba, solid(w, h, 200, 100, 50, 180).rgba) << w << "x" << h;
  }
}

TEST(Lanczos3, SameSizeIsACopy) {
  const Image src = pattern(31, 17, true);
  auto out = img::resize_lanczos3(src, 31, 17);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->rgba, src.rgba);
}

TEST(Lanczos3, ReproducesALinearRampAwayFromTheEdges) {
  const Image ramp = red_ramp();
  // At half size the kernel reaches 6 source pixels each way. Output 4 is centred on 8.5 and
  // output 15 on 30.5, so both stay inside the 40 pixels. The tolerance is the rounding to whole
  // levels: 42.5 may become 42 or 43.
  auto out = img::resize_lanczos3(ramp, 20, 1);
  ASSERT_TRUE(out);
  // Output x samples the source at 2x + 0.5, where the ramp is 5 * (2x + 0.5).
  for (std::uint32_t x = 4; x < 16; ++x) EXPECT_NEAR(px(*out, x, 0)[0], 10.0 * x + 2.5, 0.51) << x;
}

TEST(Lanczos3, TransparentColourDoesNotBleed) {
  // The right half stays opaque blue, so any red in the result can only have come from the
  // invisible left half.
  Image src = solid(20, 4, 0, 0, 255, 255);
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 10; ++x) {
      std::uint8_t* p = src.rgba.data() + (std::size_t{y} * 20 + x) * 4;
      p[0] = 255, p[2] = 0, p[3] = 0;  // invisible red
    }
  }
  auto out = img::resize_lanczos3(src, 7, 2);
  ASSERT_TRUE(out);
  for (std::uint32_t x = 0; x < 7; ++x) {
    const std::uint8_t* p = px(*out, x, 0);
    // Pixels with alpha 0 to 2 are practically invisible, and their colour is left open.
    if (p[3] > 2) {
      EXPECT_EQ(p[0], 0) << x;
      EXPECT_EQ(p[2], 255) << x;
    }
  }
}

TEST(Lanczos3, RefusesBadSourcesAndTargets) {
  Image broken = solid(4, 4, 1, 1, 1);
  // One byte short of the 64 that 4x4 pixels need, so the buffer no longer matches the declared
  // size.
  broken.rgba.pop_back();
  auto a = img::resize_lanczos3(broken, 2, 2);
  ASSERT_FALSE(a);
  // The flag tells a bad source from a bad target. An empty target and one of 400 million pixels
  // both leave it false.
  EXPECT_TRUE(a.error().source);
  auto b = img::resize_lanczos3(solid(4, 4, 1, 1, 1), 0, 2);
  ASSERT_FALSE(b);
  EXPECT_FALSE(b.error().source);
  auto c = img::resize_lanczos3(solid(4, 4, 1, 1, 1), 20000, 20000);
  ASSERT_FALSE(c);
  EXPECT_FALSE(c.error().source);
}

TEST(Bilinear, TriangleWeightsUniformsAndAlpha) {
  const Image src = solid(37, 23, 200, 100, 50, 180);
  for (auto [w, h] : {std::pair{10u, 7u}, {1u, 1u}, {80u, 3u}}) {
    auto out = img::resize_bilinear(src, w, h);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->rgba, solid(w, h, 200, 100, 50, 180).rgba) << w << "x" << h;
  }
  // Halving a ramp: the triangle spans two source pixels each side, so an inner output pixel
  // averages 2x - 1 .. 2x + 2 with weights 1, 3, 3, 1: the ramp's value at 2x + 0.5.
  const Image ramp = red_ramp();
  auto half = img::resize_bilinear(ramp, 20, 1);
  ASSERT_TRUE(half);
  // Outputs 0 and 19 are left out because their triangle reaches past the ends of the ramp.
  for (std::uint32_t x = 1; x < 19; ++x) EXPECT_NEAR(px(*half, x, 0)[0], 10.0 * x + 2.5, 0.51) << x;
  // Colour under zero alpha never shows.
  Image edge = solid(4, 1, 0, 0, 255, 255);
  edge.rgba[0] = 255, edge.rgba[2] = 0, edge.rgba[3] = 0;
  auto two = img::resize_bilinear(edge, 2, 1);
  ASSERT_TRUE(two);
  // The first output mixes the invisible red pixel with blue ones: the red lowers the alpha but
  // adds nothing to the colour.
  EXPECT_EQ(px(*two, 0, 0)[0], 0);
  EXPECT_EQ(px(*two, 0, 0)[2], 255);
  EXPECT_LT(px(*two, 0, 0)[3], 255);
  EXPECT_FALSE(img::resize_bilinear(src, 0, 5));
}

TEST(ThumbnailSampler, AveragesTheCoveredPixelsWeightedByAlpha) {
  Image src;
  src.width = 4;
  src.height = 2;
  src.rgba = {10, 0, 0, 255, 30, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 0,  //
              50, 0, 0, 255, 70, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 0};
  auto out = img::sample_thumbnail(src, 2, 1);
  ASSERT_TRUE(out);
  // Each output pixel covers a 2x2 block. The first is (10 + 30 + 50 + 70) / 4 = 40. In the second
  // only the opaque red counts for colour, and half the alpha, 127.5, rounds to 128.
  const std::vector<std::uint8_t> want = {40, 0, 0, 255, 255, 0, 0, 128};
  EXPECT_EQ(out->rgba, want);
  // Enlarging repeats the nearest pixel.
  auto big = img::sample_thumbnail(src, 8, 4);
  ASSERT_TRUE(big);
  // At double size each source pixel becomes a 2x2 block, so (3, 3) falls on source pixel (1, 1),
  // which is 70.
  EXPECT_EQ(px(*big, 0, 0)[0], 10);
  EXPECT_EQ(px(*big, 3, 3)[0], 70);
}

TEST(Lanczos3, MatchesImageMagickLanczosResize) {
  if (!has_tool("convert") || !has_tool("compare")) GTEST_SKIP() << "ImageMagick not installed";
  ScratchDir dir;
  const std::string photo = dir.file("photo.png");
  ASSERT_EQ(run_command("convert -seed 7 -size 640x480 plasma:fractal -blur 0x1 " + quoted(photo)).status, 0);
  auto decoded = img::decode_file(photo);
  ASSERT_TRUE(decoded);
  const std::string alpha = dir.file("alpha.png");
  write_bytes(alpha, *img::encode_png(pattern(300, 200, true)));
  struct Case {
    std::string source;
    std::uint32_t w, h;
  };
  // Covers shrinking, enlarging, a change of shape with 640x100, and a source with alpha.
  const Case cases[] = {{photo, 213, 160}, {photo, 500, 375}, {photo, 1000, 750},
                        {photo, 64, 48},   {photo, 640, 100}, {alpha, 120, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    auto src = img::decode_file(c.source);
    ASSERT_TRUE(src);
    auto ours = img::resize_lanczos3(src->image, c.w, c.h);
    ASSERT_TRUE(ours);
    const std::string ours_path = dir.file("ours.png"), theirs_path = dir.file("theirs.png");
    write_bytes(ours_path, *img::encode_png(*ours));
    // The exclamation mark makes ImageMagick take the exact size. Without it the picture's
    // proportions would be kept and 640x100 would come out narrower.
    const auto r = run_command("convert " + quoted(c.source) + " -filter Lanczos -resize " + std::to_string(c.w) + "x" +
                               std::to_string(c.h) + "! " + quoted(theirs_path));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_GE(magick_psnr(ours_path, theirs_path), 40.0);
  }
}

}  // namespace
}  // namespace quorvantel::test
