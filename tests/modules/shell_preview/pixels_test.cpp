/*
 * Checks the pixel steps that turn what the sources deliver into previews of premultiplied R,G,B,A
 * bytes, using small buffers with results worked out by hand. Input comes as B,G,R,A bitmaps,
 * straight R,G,B,A, rows of 32-bit words or encoded pictures, and each form needs its own mix of
 * reordering, premultiplying and length checks. Other tests cover the choice of render size and
 * the recognition of encoded formats by their leading bytes. Impossible sizes and malformed
 * buffers must give nothing.
 */
#include "modules/shell_preview/pixels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "modules/augment/convert/image/encode.hpp"
#include "modules/shell_preview/encoded_image.hpp"

namespace quorvantel::modules::shell_preview {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ShellPreviewPixels, PremultiplyRoundsHalfAwayFromZeroInSinglePrecision) {
  struct Case {
    std::uint8_t channel, alpha, want;
  };
  // Each result is channel * alpha / 255, rounded: 3 * 128 / 255 = 1.506 becomes 2, while 1 * 127
  // / 255 = 0.498 becomes 0. Full alpha leaves the channel as it is and zero alpha clears it.
  const Case cases[] = {
      {50, 128, 25}, {100, 128, 50}, {200, 128, 100},  // 25.10, 50.20, 100.39
      {3, 128, 2},   {1, 128, 1},    {1, 127, 0},      // 1.506, 0.502, 0.498
      {255, 255, 255}, {255, 0, 0},  {0, 200, 0},   {255, 1, 1},
  };
  for (const Case& c : cases) {
    // The casts to int make a failure print numbers, as a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(premultiply_channel(c.channel, c.alpha), c.want) << int(c.channel) << " x " << int(c.alpha);
  }
}

TEST(ShellPreviewPixels, BitmapBecomesPremultipliedRgba) {
  // Two pixels in B,G,R,A: the translucent one of the example, and an opaque one.
  auto out = bgra_bitmap_to_preview({200, 100, 50, 128, 10, 20, 30, 255}, 2, 1);
  ASSERT_TRUE(out);
  // Blue and red change places, then alpha scales the colours: 50, 100, 200 at alpha 128 become
  // 25, 50, 100. The opaque pixel is only reordered.
  EXPECT_EQ(out->rgba, (Bytes{25, 50, 100, 128, 30, 20, 10, 255}));
  EXPECT_EQ(out->width, 2u);
  EXPECT_EQ(out->height, 1u);
}

TEST(ShellPreviewPixels, BitmapWithoutSampledAlphaBecomesOpaque) {
  // Every alpha byte is 0, which is taken to mean that the bitmap carries no alpha. Premultiplying
  // with those zeros would wipe out the picture, so alpha becomes 255 and the colours are kept.
  auto out = bgra_bitmap_to_preview({200, 100, 50, 0, 1, 2, 3, 0}, 1, 2);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->rgba, (Bytes{50, 100, 200, 255, 3, 2, 1, 255}));
}

TEST(ShellPreviewPixels, AlphaCheckReadsOnlyTheSampledPixels) {
  // 64 x 64 pixels: 16384 bytes, so pixels 0, 256, 512, ... are sampled.
  const auto bitmap = [](std::size_t alpha_pixel) {
    // All 4096 pixels have colour 90 and alpha 0, except one with alpha 255. At one sample in 256
    // pixels, 16 are looked at.
    Bytes b(64 * 64 * 4, 90);
    for (std::size_t i = 3; i < b.size(); i += 4) b[i] = 0;
    b[alpha_pixel * 4 + 3] = 255;
    return b;
  };
  EXPECT_TRUE(sampled_alpha_present(bitmap(256)));
  EXPECT_TRUE(sampled_alpha_present(bitmap(0)));
  EXPECT_FALSE(sampled_alpha_present(bitmap(1))) << "an unsampled pixel does not count";

  // A sampled alpha keeps every delivered alpha byte, so the rest become transparent.
  auto kept = bgra_bitmap_to_preview(bitmap(256), 64, 64);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->rgba[256 * 4 + 3], 255);
  EXPECT_EQ(kept->rgba[3], 0);
  EXPECT_EQ(kept->rgba[0], 0) << "transparent colour premultiplies to 0";

  // The only alpha sits in pixel 1, which is not sampled, so the bitmap counts as having none:
  // every pixel turns opaque and keeps its colour of 90.
  auto opaque = bgra_bitmap_to_preview(bitmap(1), 64, 64);
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->rgba[3], 255);
  EXPECT_EQ(opaque->rgba[0], 90);

  EXPECT_FALSE(sampled_alpha_present(Bytes{}));
  EXPECT_TRUE(sampled_alpha_present(Bytes{0, 0, 0, 7})) << "a one-pixel bitmap samples pixel 0";
}

TEST(ShellPreviewPixels, BitmapOfTheWrongLengthGivesNothing) {
  // 2 x 2 needs 16 bytes and 2 x 1 needs 8. An empty bitmap is refused even though its length of 0
  // fits 0 x 0.
  EXPECT_FALSE(bgra_bitmap_to_preview(Bytes(12), 2, 2));
  EXPECT_FALSE(bgra_bitmap_to_preview(Bytes(16), 2, 1));
  EXPECT_FALSE(bgra_bitmap_to_preview(Bytes{}, 0, 0));
  // In 32-bit arithmetic this width times height wraps to 1, and times 4 gives exactly the 4 bytes
  // passed, so the size has to be computed without wrapping.
  EXPECT_FALSE(bgra_bitmap_to_preview(Bytes(4), 0xFFFFFFFFu, 0xFFFFFFFFu));
}

TEST(ShellPreviewPixels, StraightRgbaIsPremultipliedInPlace) {
  Bytes rgba{50, 100, 200, 128, 9, 8, 7, 255, 9, 8, 7, 0};
  premultiply_rgba(rgba);
  EXPECT_EQ(rgba, (Bytes{25, 50, 100, 128, 9, 8, 7, 255, 0, 0, 0, 0}));
}

TEST(ShellPreviewPixels, Argb32WordsBecomeRgbaRows) {
  // Two rows of one pixel each, 8 bytes apart; the words are already premultiplied.
  const std::uint32_t words[] = {0x80193264u, 0xDEADBEEFu, 0xFF0A141Eu, 0xDEADBEEFu};
  // Each word is 0xAARRGGBB in the machine's own byte order, so 0x80193264 must come out as 19,
  // 32, 64, 80. The 0xDEADBEEF words fill the space between a row's 4 bytes and the 8-byte stride
  // and must not reach the output.
  std::uint8_t data[sizeof(words)];
  std::memcpy(data, words, sizeof(words));
  auto out = argb32_words_to_preview(data, 8, 1, 2);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->rgba, (Bytes{0x19, 0x32, 0x64, 0x80, 0x0A, 0x14, 0x1E, 0xFF}));
  EXPECT_FALSE(argb32_words_to_preview(data, 2, 1, 2)) << "stride shorter than a row";
}

TEST(ShellPreviewPixels, RenderSizePutsTheTargetOnTheLongerSide) {
  struct Case {
    double w, h;
    std::uint32_t target;
    bool width_given;
    std::uint32_t want_w, want_h;
  };
  // The flag tells which side was fixed to the target: the width for landscape and square pages,
  // the height for portrait ones. The other side is scaled and rounded, but stays at least 1.
  const Case cases[] = {
      {595.276, 841.89, 512, false, 362, 512},  // A4 portrait
      {841.89, 595.276, 512, true, 512, 362},   // A4 landscape
      {300, 300, 256, true, 256, 256},          // square: width
      {1000, 1, 512, true, 512, 1},             // thin strips keep one pixel
      {1, 1000, 512, false, 1, 512},
      {612, 792, 0, false, 612, 792},           // no target: the page's own size
  };
  for (const Case& c : cases) {
    const auto size = choose_render_size(c.w, c.h, c.target);
    ASSERT_TRUE(size) << c.w << "x" << c.h;
    EXPECT_EQ(size->width_given, c.width_given) << c.w << "x" << c.h;
    EXPECT_EQ(size->width, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(size->height, c.want_h) << c.w << "x" << c.h;
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Zero, negative, not-a-number and infinite sides are refused. NaN needs its own case because
  // each ordered comparison with it is false, so a plain "not above zero" test written as w <= 0
  // would let it through.
  for (auto [w, h] : {std::pair{0.0, 10.0}, {10.0, -1.0}, {nan, 10.0}, {10.0, HUGE_VAL}}) {
    EXPECT_FALSE(choose_render_size(w, h, 512)) << w << "x" << h;
  }
}

TEST(ShellPreviewPixels, EncodedFormatIsRecognisedFromContent) {
  namespace img = augment::convert::image;
  const auto sniff = [](std::string_view s) {
    return sniff_image_format(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
  };
  using namespace std::string_view_literals;
  EXPECT_EQ(sniff("\x89PNG\r\n\x1a\n...."sv), img::SourceFormat::png);
  EXPECT_EQ(sniff("\xff\xd8\xff\xe0"sv), img::SourceFormat::jpeg);
  EXPECT_EQ(sniff("GIF89a"sv), img::SourceFormat::gif);
  // The sv suffix keeps the full length; a plain C string would end at the first zero byte, before
  // WEBP.
  EXPECT_EQ(sniff("RIFF\x10\0\0\0WEBPVP8 "sv), img::SourceFormat::webp);
  EXPECT_EQ(sniff("BM\x36\0\0\0"sv), img::SourceFormat::bmp);
  // RIFF is a container shared by several formats, so the name after the size field decides.
  EXPECT_FALSE(sniff("RIFF\x10\0\0\0WAVE"sv));
  EXPECT_FALSE(sniff("\x89PN"sv));
  EXPECT_FALSE(sniff(""sv));
  EXPECT_FALSE(decode_encoded_preview(Bytes{1, 2, 3}));
}

TEST(ShellPreviewPixels, EncodedPicturesDecodeToPremultipliedPreviews) {
  namespace img = augment::convert::image;
  img::Image picture;
  picture.width = 2;
  picture.height = 1;
  picture.rgba = {50, 100, 200, 128, 1, 2, 3, 255};
  // Both encoders keep the bytes exactly, so results can be compared for equality. The picture
  // goes in with straight alpha, and premultiplying happens on decoding.
  for (auto encode : {img::encode_png, img::encode_bmp}) {
    const auto bytes = encode(picture);
    ASSERT_TRUE(bytes);
    const auto out = decode_encoded_preview(*bytes);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->width, 2u);
    EXPECT_EQ(out->height, 1u);
    EXPECT_EQ(out->rgba, (Bytes{25, 50, 100, 128, 1, 2, 3, 255}));
  }
}

}  // namespace
}  // namespace quorvantel::modules::shell_preview
