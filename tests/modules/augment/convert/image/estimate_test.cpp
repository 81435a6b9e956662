// The size estimate: which sample is encoded and how its length is scaled.
#include <gtest/gtest.h>

#include "modules/augment/convert/image/convert.hpp"
#include "modules/augment/convert/image/resample.hpp"
#include "support/image_tools.hpp"
#include "support/output_folder.hpp"
#include "util/base64.hpp"

namespace quorvantel::test {
namespace {

using state::ImageFormat;

// The tests build pictures with known pixels, ask the estimator for the converted size, and work
// out the same number themselves. They encode a reduced sample with this helper, then scale its
// length by target pixels over sample pixels. Later tests check the parts behind that number: the
// sample's size, the stored thumbnail that may replace decoding, and the size read from the
// headers. The last one holds an estimate against a real conversion. A failed encode here records
// a test failure and returns 0, so the caller's comparison still runs.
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

  // target_pixels is the area of the finished picture, not of the sample: 4000x3000 limited to
  // 1000 becomes 1000x750, which is 750'000. It is 128 bits wide so that multiplying it by a byte
  // length cannot overflow.
  struct Case {
    std::string path;
    const img::Image* image;
    std::optional<std::uint32_t> max;
    img::Size sample;
    unsigned __int128 target_pixels;
  };
  // The 384 limit and the caller's maximum both bound the sample, and the smaller one wins. With a
  // maximum of 200 the sample is already the 200x150 target, so the scale is 1. The 300x200
  // picture is below 384 and is encoded as it stands.
  const Case cases[] = {
      {big_path, &big, std::nullopt, {384, 288}, 12'000'000},
      {big_path, &big, 1000, {384, 288}, 750'000},
      {big_path, &big, 200, {200, 150}, 30'000},
      {small_path, &small, std::nullopt, {300, 200}, 60'000},
  };
  for (const Case& c : cases) {
    for (const ImageFormat format : {ImageFormat::png, ImageFormat::jpeg}) {
      // 777 is an arbitrary marker: the size before conversion is passed in by the caller and must
      // come back unchanged, whatever the file's real length is.
      auto estimate = img::estimate_image_conversion(c.path, c.max, 777, format, 80);
      ASSERT_TRUE(estimate.has_value()) << estimate.error();
      EXPECT_EQ(estimate->before, 777u);
      // Equal widths mean no reduction, so the original pixels are encoded. Otherwise the sample
      // must come from the same sampler as the estimate, because other pixels would give another
      // encoded length.
      auto sample = c.sample.width == c.image->width ? *c.image
                                                      : *img::sample_thumbnail(*c.image, c.sample.width, c.sample.height);
      const std::uint64_t length = encoded_length(sample, format, 80);
      // Multiplying before dividing keeps the fraction of the ratio. A 1000-byte sample of 384x288
      // for 750'000 pixels gives 750'000'000 / 110'592 = 6781, rounded down, while dividing first
      // would give 6000.
      const auto want = static_cast<std::uint64_t>(length * c.target_pixels / (c.sample.width * c.sample.height));
      EXPECT_EQ(estimate->bytes, want) << c.path << " " << c.max.value_or(0);
    }
  }
}

TEST(Estimate, SampleSizeComesFromTheWholePicture) {
  struct Case {
    img::Size whole;
    std::optional<std::uint32_t> max;
    // Empty means that the picture needs no reduction and serves as its own sample.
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
  // Both sides are whole numbers of at least 1. For 3100x413, 51 rows correspond to 382.8 columns,
  // hence 383 and not 384. For 3000x1 at 100 the height would be 0.03 and is held at 1.
  for (const Case& c : cases) {
    EXPECT_EQ(img::estimate_sample_size(c.whole, c.max), c.want) << c.whole.width << "x" << c.whole.height;
  }
}

// Gives a picture the form of a stored preview: PNG bytes in Base64 behind the data URL prefix.
std::string png_data_url(const img::Image& image) {
  return "data:image/png;base64," + util::base64_encode(*img::encode_png(image));
}

// A stored preview stands in for decoding the photo only when it is a PNG thumbnail of this
// picture; the preview here shows other pixels than the file, so its use shows in the length.
TEST(Estimate, SampleComesFromTheItemsThumbnailWhenItFits) {
  ScratchDir dir;
  const img::Image big = pattern(1600, 1200);
  const std::string big_path = dir.file("big.png");
  write_bytes(big_path, *img::encode_png(big));
  const img::Image small = pattern(300, 200);
  const std::string small_path = dir.file("small.png");
  write_bytes(small_path, *img::encode_png(small));
  // 256x192 has the 4:3 shape of the 1600x1200 file, so it passes as its thumbnail although its
  // single colour has nothing in common with the file's pixels.
  const img::Image other = solid(256, 192, 200, 40, 90);
  const std::string thumb = png_data_url(other);
  std::string damaged = thumb;
  // Eight characters are swapped for eight others of the Base64 alphabet and the length stays the
  // same. The text therefore still reads as Base64, and the PNG inside is what has to be found
  // broken.
  damaged.replace(damaged.size() - 40, 8, "AAAAAAAA");

  struct Case {
    const char* name;
    std::string path;
    std::optional<std::string> preview;
    std::optional<std::uint32_t> max;
    const img::Image* sampled;  // the picture the sample is made from
    img::Size sample;
    unsigned __int128 target_pixels;
  };
  // An accepted thumbnail is not enlarged to 384: its own 256x192 is the sample, and the length
  // grows by 1'920'000 / 49'152, about 39. An unusable preview is no error, the file is decoded
  // instead. In the last row the preview has a fitting shape but is passed over, since the small
  // picture is its own sample.
  const Case cases[] = {
      {"thumbnail", big_path, thumb, std::nullopt, &other, {256, 192}, 1'920'000},
      {"thumbnail reduced to a small target", big_path, thumb, 200, &other, {200, 150}, 30'000},
      {"no preview", big_path, std::nullopt, std::nullopt, &big, {384, 288}, 1'920'000},
      {"text excerpt", big_path, "a text excerpt", std::nullopt, &big, {384, 288}, 1'920'000},
      {"other shape", big_path, png_data_url(solid(256, 256, 1, 2, 3)), std::nullopt, &big, {384, 288}, 1'920'000},
      {"damaged PNG", big_path, damaged, std::nullopt, &big, {384, 288}, 1'920'000},
      {"not Base64", big_path, "data:image/png;base64,***", std::nullopt, &big, {384, 288}, 1'920'000},
      {"picture is its own sample", small_path, png_data_url(solid(256, 171, 1, 2, 3)), std::nullopt, &small,
       {300, 200}, 60'000},
  };
  for (const Case& c : cases) {
    for (const ImageFormat format : {ImageFormat::png, ImageFormat::jpeg, ImageFormat::webp}) {
      auto estimate = img::estimate_image_conversion(c.path, c.max, 5, format, 80, c.preview);
      ASSERT_TRUE(estimate.has_value()) << c.name << ": " << estimate.error();
      EXPECT_EQ(estimate->before, 5u);
      // The width is compared with the picture the sample is made from, so an unreduced thumbnail
      // is encoded directly and only the 200x150 case resamples it.
      const img::Image sample = c.sample.width == c.sampled->width
                                    ? *c.sampled
                                    : *img::sample_thumbnail(*c.sampled, c.sample.width, c.sample.height);
      const std::uint64_t length = encoded_length(sample, format, 80);
      const auto want = static_cast<std::uint64_t>(length * c.target_pixels / (c.sample.width * c.sample.height));
      EXPECT_EQ(estimate->bytes, want) << c.name << " " << static_cast<int>(format);
    }
  }
}

TEST(Estimate, ThumbnailMustHaveThePicturesShape) {
  struct Case {
    img::Size thumb;
    img::Size whole;
    bool taken;
  };
  // The short side may be off by the rounding of one pixel. 4000 * 256 / 6000 is 170.67, so 170
  // and 171 are taken and 169 is not. For 6000x20 it is 0.85, which makes 1.
  const Case cases[] = {
      {{256, 192}, {4000, 3000}, true},
      {{256, 171}, {6000, 4000}, true},   // 170.67 rounded up
      {{171, 256}, {4000, 6000}, true},   // an upright portrait
      {{256, 170}, {6000, 4000}, true},   // rounded the other way by another sampler
      {{256, 169}, {6000, 4000}, false},  // a different picture
      {{256, 171}, {4000, 6000}, false},  // turned the wrong way
      {{256, 128}, {100, 50}, false},     // an enlarged thumbnail is no reduction
      {{256, 1}, {6000, 20}, true},
  };
  for (const Case& c : cases) {
    // Only the dimensions matter to this check, so a plain colour will do for every thumbnail.
    const auto got = img::thumbnail_of(png_data_url(solid(c.thumb.width, c.thumb.height, 9, 9, 9)), c.whole);
    EXPECT_EQ(got.has_value(), c.taken) << c.thumb.width << "x" << c.thumb.height << " of " << c.whole.width << "x"
                                        << c.whole.height;
  }
}

// The headers give the size a decode reports, turned upright, or nothing.
TEST(Estimate, HeaderSizeIsTheDecodedSize) {
  ScratchDir dir;
  // The sides differ so that a quarter turn shows: 30x20 has to be reported as 20x30.
  const img::Image source = pattern(30, 20);
  const auto png = *img::encode_png(source);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    img::SourceFormat format;
    bool known;
  };
  // The PNG cut to 20 bytes holds the signature, the chunk length and type, and the width, but
  // ends before the height. The BMP is a good file, yet the probe gives nothing for it.
  std::vector<Case> cases = {
      {"png", png, img::SourceFormat::png, true},
      {"jpeg", *img::encode_jpeg(source, 80), img::SourceFormat::jpeg, true},
      {"jpeg turned by its tag", read_bytes(std::string(QV_FIXTURES_DIR) + "/image/rotated-6.jpg"),
       img::SourceFormat::jpeg, true},
      {"webp", *img::encode_webp(source), img::SourceFormat::webp, true},
      {"bmp decodes whole", *img::encode_bmp(source), img::SourceFormat::bmp, false},
      {"cut png", {png.begin(), png.begin() + 20}, img::SourceFormat::png, false},
      {"not a jpeg", png, img::SourceFormat::jpeg, false},
  };
  // Without webpmux only this one case is left out, and the rest of the table still runs.
  if (has_tool("webpmux")) {
    const std::string exif = dir.file("exif.bin");
    // TIFF block, IFD0 with the orientation tag alone: 6, a quarter turn.
    write_bytes(exif, {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0});
    write_bytes(dir.file("plain.webp"), *img::encode_webp(source));
    const auto mux = run_command("webpmux -set exif " + quoted(exif) + " " + quoted(dir.file("plain.webp")) + " -o " +
                                 quoted(dir.file("turned.webp")));
    ASSERT_EQ(mux.status, 0) << mux.output;
    cases.push_back({"webp turned by its tag", read_bytes(dir.file("turned.webp")), img::SourceFormat::webp, true});
  }
  for (const Case& c : cases) {
    const auto probed = img::probe_upright_size(c.bytes, c.format);
    ASSERT_EQ(probed.has_value(), c.known) << c.name;
    // Where no size is expected there is nothing to compare, and some of these bytes would not
    // decode at all.
    if (!c.known) continue;
    const auto decoded = img::decode_bytes(c.bytes, c.format);
    ASSERT_TRUE(decoded.has_value()) << c.name;
    // The comparison uses the full size, which describes the whole picture even if a decode
    // delivers fewer pixels.
    EXPECT_EQ(*probed, (img::Size{decoded->full_width, decoded->full_height})) << c.name;
  }
}

TEST(Estimate, ErrorsArePlainTexts) {
  ScratchDir dir;
  auto missing = img::estimate_image_conversion(dir.file("none.png"), std::nullopt, 0, ImageFormat::png, 80);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
  // Two meaningless bytes are enough, because the refusal names the extension and not anything
  // found in the content.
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
  // The estimate scales a 384x256 sample up to about 1000x667, nearly seven times its pixels, and
  // detail per pixel changes with size. A factor of three either way is therefore all that is
  // asked.
  EXPECT_GT(estimate->bytes, real->sizeBytes / 3);
  EXPECT_LT(estimate->bytes, real->sizeBytes * 3);
}

}  // namespace
}  // namespace quorvantel::test
