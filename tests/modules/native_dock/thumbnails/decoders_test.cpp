// The dock's picture decoders: fitting, the premultiply rules, the format and size read from
// a file's header, data URLs, the high-resolution decode and the file key.

#include "modules/native_dock/thumbnails/decoders.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/names.hpp"
#include "support/png_writer.hpp"
#include "support/temp_dir.hpp"
#include "util/base64.hpp"

namespace quorvantel::modules::native_dock::thumbnails {
namespace {

// Colour type 6 is RGBA, so the loop appends four samples per pixel. Alpha 255 makes the picture
// opaque, and premultiplying leaves its colours as they are.
std::vector<std::uint8_t> png_of(std::uint32_t w, std::uint32_t h) {
  test::PngSpec spec;
  spec.colour_type = 6;
  spec.width = w;
  spec.height = h;
  for (std::uint32_t i = 0; i < w * h; ++i) spec.samples.insert(spec.samples.end(), {200, 100, 50, 255});
  return test::write_png(spec);
}

std::string data_url(const std::vector<std::uint8_t>& bytes) { return "data:image/png;base64," + util::base64_encode(bytes); }

// The longer side is cut to the bound and the other follows in proportion, rounded down: 300 x 100
// in 256 gives 100 * 256 / 300 = 85.3, so 85. A side that would round to 0 stays at 1, as with
// 10000 x 1, and a picture already within the bound is not enlarged.
TEST(DockThumbnailFit, Sizes) {
  struct Case {
    std::uint32_t w, h, bound, fw, fh;
  } cases[] = {{256, 256, 256, 256, 256}, {257, 10, 256, 256, 10}, {10000, 1, 256, 256, 1},
               {10000, 1, 512, 512, 1},   {300, 100, 256, 256, 85}, {1, 10000, 256, 1, 256}};
  for (const auto& c : cases)
    EXPECT_EQ(fit_size(c.w, c.h, c.bound), (image::Size{c.fw, c.fh})) << c.w << "x" << c.h << " in " << c.bound;
}

TEST(DockThumbnailPixels, PremultiplyAndNativeRules) {
  image::Image img;
  img.width = 3;
  img.height = 1;
  // Three pixels, one per rule. At alpha 128 the colours scale by 128/255, so 200, 100, 50 become
  // 100, 50, 25. At alpha 0 white collapses to zeros, and at 255 nothing changes.
  img.rgba = {200, 100, 50, 128, 255, 255, 255, 0, 10, 20, 30, 255};
  const auto p = premultiplied_pixmap(img);
  ASSERT_TRUE(p);
  EXPECT_EQ((*p)->pixel(0, 0), (render::Premul{100, 50, 25, 128}));
  EXPECT_EQ((*p)->pixel(1, 0), (render::Premul{0, 0, 0, 0}));
  EXPECT_EQ((*p)->pixel(2, 0), (render::Premul{10, 20, 30, 255}));

  // Native bytes arrive premultiplied already, so the first pixel passes through unscaled. In the
  // second, red 50 exceeds alpha 40, which no premultiplied pixel can have, and the whole pixel
  // turns transparent.
  const auto n = native_to_pixmap({{10, 20, 30, 40, 50, 20, 30, 40}, 2, 1});
  ASSERT_TRUE(n);
  EXPECT_EQ((*n)->pixel(0, 0), (render::Premul{10, 20, 30, 40}));
  EXPECT_EQ((*n)->pixel(1, 0), (render::Premul{0, 0, 0, 0}));  // red above alpha
  // One pixel needs four bytes, so three are refused rather than read past their end.
  EXPECT_FALSE(native_to_pixmap({{1, 2, 3}, 1, 1}));
}

TEST(DockThumbnailHeaders, FormatAndDeclaredSize) {
  const auto png = png_of(7, 3);
  EXPECT_EQ(sniff_format(png), image::SourceFormat::png);
  EXPECT_EQ(declared_size(png, image::SourceFormat::png), (image::Size{7, 3}));
  // GIF stores its size after the six signature bytes as little-endian 16-bit values: 10 01 is
  // 0x0110 = 272 and 20 00 is 32.
  const std::vector<std::uint8_t> gif{'G', 'I', 'F', '8', '9', 'a', 0x10, 0x01, 0x20, 0x00};
  EXPECT_EQ(sniff_format(gif), image::SourceFormat::gif);
  EXPECT_EQ(declared_size(gif, image::SourceFormat::gif), (image::Size{272, 32}));
  std::vector<std::uint8_t> bmp(26, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  // BMP keeps a little-endian 32-bit width at offset 18 and a signed height at 22. A negative
  // height only marks the row order, so the declared size takes its magnitude, 3.
  bmp[18] = 5;
  bmp[22] = 0xFD, bmp[23] = 0xFF, bmp[24] = 0xFF, bmp[25] = 0xFF;  // -3: top-down
  EXPECT_EQ(declared_size(bmp, *sniff_format(bmp)), (image::Size{5, 3}));
  // The size sits in the FF C0 segment, so the reader must first step over the FF E0 one, whose
  // length of 4 counts its own two bytes. After the precision byte 8 comes the height, 0x0102, and
  // then the width, 0x0304, both big-endian.
  const std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 11, 8, 0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(sniff_format(jpeg), image::SourceFormat::jpeg);
  EXPECT_EQ(declared_size(jpeg, image::SourceFormat::jpeg), (image::Size{0x0304, 0x0102}));
  std::vector<std::uint8_t> webp{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'};
  webp.resize(30, 0);
  // The extended WebP header stores 24-bit sides less one, so 99 and 1 mean 100 x 2.
  webp[24] = 99;  // width - 1
  webp[27] = 1;   // height - 1
  EXPECT_EQ(sniff_format(webp), image::SourceFormat::webp);
  EXPECT_EQ(declared_size(webp, image::SourceFormat::webp), (image::Size{100, 2}));
  EXPECT_FALSE(sniff_format(std::vector<std::uint8_t>{'h', 'i'}));
}

TEST(DockThumbnailDataUrl, Cases) {
  struct Case {
    const char* what;
    std::string url;
    std::optional<image::Size> size;
  };
  // A PNG header holds big-endian width and height at offsets 16 and 20. Overwriting them declares
  // 5000 * 4000 = 20,000,000 pixels without building a picture that large.
  auto huge = png_of(2, 2);
  huge[16] = 0, huge[17] = 0, huge[18] = 0x13, huge[19] = 0x88;  // 5000 wide
  huge[20] = 0, huge[21] = 0, huge[22] = 0x0F, huge[23] = 0xA0;  // 4000 high: 20 megapixels
  const Case cases[] = {
      {"256 square kept", data_url(png_of(256, 256)), image::Size{256, 256}},
      {"257 x 10 fitted", data_url(png_of(257, 10)), image::Size{256, 10}},
      {"no comma: the whole text", util::base64_encode(png_of(3, 2)), image::Size{3, 2}},
      {"no comma, not Base64", "data:image/png;base64", std::nullopt},
      {"not an image", "data:image/png;base64," + util::base64_encode(std::vector<std::uint8_t>{1, 2, 3}), std::nullopt},
      {"unpadded Base64", "data:image/png;base64,QUJD", std::nullopt},
      {"over 16 megapixels", data_url(huge), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto p = decode_data_url(c.url);
    // Both sides must agree on presence before the block below dereferences c.size.
    ASSERT_EQ(p.has_value(), c.size.has_value()) << c.what;
    if (p) {
      EXPECT_EQ((image::Size{(*p)->width(), (*p)->height()}), *c.size) << c.what;
    }
  }
}

TEST(DockThumbnailFiles, HighresByExtensionAndTheFileKey) {
  testing::TempDir dir;
  const auto bytes = png_of(600, 300);
  auto write = [&](const std::string& name) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to a decoder.
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    return platform::path_to_utf8(dir / name);
  };
  const auto png = write("a.png");
  const auto txt = write("a.txt");  // PNG content, no image extension
  const auto p = decode_highres(png);
  ASSERT_TRUE(p);
  // The high-resolution bound is 512, so 600 x 300 halves its height along with the width: 300 *
  // 512 / 600 = 256.
  EXPECT_EQ((image::Size{(*p)->width(), (*p)->height()}), (image::Size{512, 256}));
  EXPECT_FALSE(decode_highres(txt));
  EXPECT_FALSE(decode_highres(platform::path_to_utf8(dir / "gone.png")));

  const auto key = file_cache_key(png);
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->ends_with("-" + std::to_string(bytes.size()))) << *key;
  // One appended byte changes the size part of the key, so the keys differ even if both writes
  // fall within one timestamp step.
  std::ofstream(dir / "a.png", std::ios::app) << "x";
  EXPECT_NE(file_cache_key(png), key);
  EXPECT_FALSE(file_cache_key(platform::path_to_utf8(dir / "gone.png")));
}

TEST(DockThumbnailKey, WholeUrl) {
  // The two strings share 99 characters and differ in the last, so a key built from a prefix would
  // fail here. The longer string below checks that length counts too.
  const std::string a(100, 'a');
  std::string b = a;
  b.back() = 'b';
  EXPECT_EQ(data_url_key(a), data_url_key(std::string(100, 'a')));
  EXPECT_NE(data_url_key(a), data_url_key(b));
  EXPECT_NE(data_url_key(a), data_url_key(a + "a"));
}

}  // namespace
}  // namespace quorvantel::modules::native_dock::thumbnails
