// The size estimate: which sample is encoded and how its length is scaled.
#include <gtest/gtest.h>

#include "modules/augment/convert/image/convert.hpp"
#include "modules/augment/convert/image/resample.hpp"
#include "support/image_tools.hpp"
#include "support/output_folder.hpp"

namespace quorvantel::test {
namespace {

using state::ImageFormat;

std::uint64_t encoded_length(const img::Image& image, ImageFormat format, std::uint8_t quality) {
  auto bytes = img::encode_image(image, format, quality);
  EXPECT_TRUE(bytes.has_value());
  return bytes ? bytes->size() : 0;
}

TEST(Estimate, SamplesAtMost384PixelsAndScalesByThePixelRatio) {
  ScratchDir dir;
  // BMP decodes whole, so the sample is known exactly.
  const img::Image big = pattern(4000, 3000);
  const std::string big_path = dir.file("big.bmp");
  write_bytes(big_path, *img::encode_bmp(big));
  const img::Image small = pattern(300, 200);
  const std::string small_path = dir.file("small.bmp");
  write_bytes(small_path, *img::encode_bmp(small));

  struct Case {
    std::string path;
    const img::Image* image;
    std::optional<std::uint32_t> max;
    img::Size sample;
    unsigned __int128 target_pixels;
  };
  const Case cases[] = {
      {big_path, &big, std::nullopt, {384, 288}, 12'000'000},
      {big_path, &big, 1000, {384, 288}, 750'000},
      {big_path, &big, 200, {200, 150}, 30'000},
      {small_path, &small, std::nullopt, {300, 200}, 60'000},
  };
  for (const Case& c : cases) {
    for (const ImageFormat format : {ImageFormat::png, ImageFormat::jpeg}) {
      auto estimate = img::estimate_image_conversion(c.path, c.max, 777, format, 80);
      ASSERT_TRUE(estimate.has_value()) << estimate.error();
      EXPECT_EQ(estimate->before, 777u);
      auto sample = c.sample.width == c.image->width ? *c.image
                                                      : *img::sample_thumbnail(*c.image, c.sample.width, c.sample.height);
      const std::uint64_t length = encoded_length(sample, format, 80);
      const auto want = static_cast<std::uint64_t>(length * c.target_pixels / (c.sample.width * c.sample.height));
      EXPECT_EQ(estimate->bytes, want) << c.path << " " << c.max.value_or(0);
    }
  }
}

TEST(Estimate, SampleSizeComesFromTheWholePicture) {
  struct Case {
    img::Size whole;
    std::optional<std::uint32_t> max;
    std::optional<img::Size> want;
  };
  const Case cases[] = {
      {{4000, 3000}, std::nullopt, img::Size{384, 288}},
      {{4000, 3000}, 200, img::Size{200, 150}},
      {{300, 200}, std::nullopt, std::nullopt},
      {{300, 200}, 300, std::nullopt},
      {{6000, 4000}, 1920, img::Size{384, 256}},
      // An eighth-scale decode of this is 388x51, which alone would fit to 381x51.
      {{3100, 413}, std::nullopt, img::Size{383, 51}},
      {{3000, 1}, 100, img::Size{100, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(img::estimate_sample_size(c.whole, c.max), c.want) << c.whole.width << "x" << c.whole.height;
  }
}

TEST(Estimate, ErrorsArePlainTexts) {
  ScratchDir dir;
  auto missing = img::estimate_image_conversion(dir.file("none.png"), std::nullopt, 0, ImageFormat::png, 80);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
  write_bytes(dir.file("scan.tiff"), {1, 2});
  auto tiff = img::estimate_image_conversion(dir.file("scan.tiff"), std::nullopt, 0, ImageFormat::png, 80);
  ASSERT_FALSE(tiff);
  EXPECT_EQ(tiff.error(), "no decoder for .tiff files");
}

TEST(Estimate, OfALargeJpegPhotoIsCloseToTheRealConversion) {
  ScratchDir dir;
  const std::string src = dir.file("photo.jpg");
  write_bytes(src, *img::encode_jpeg(pattern(3000, 2000), 90));
  auto estimate = img::estimate_image_conversion(src, 1000, 0, ImageFormat::jpeg, 80);
  ASSERT_TRUE(estimate);
  state::StashItem item;
  auto real = testing::convert_image_in(item, src, ImageFormat::jpeg, 80, 1000, dir.path());
  ASSERT_TRUE(real);
  EXPECT_GT(estimate->bytes, real->sizeBytes / 3);
  EXPECT_LT(estimate->bytes, real->sizeBytes * 3);
}

}  // namespace
}  // namespace quorvantel::test
