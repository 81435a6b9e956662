// Whole conversions: sizes, names, the replacement item, and the written file as
// identify, webpinfo and ImageMagick's own resize see it.
#include "modules/augment/convert/image/convert.hpp"

#include <gtest/gtest.h>

#include "modules/augment/convert/image/resample.hpp"
#include "platform/fs.hpp"
#include "util/uuid.hpp"
#include "support/image_tools.hpp"
#include "support/output_folder.hpp"

namespace quorvantel::test {
namespace {

using img::Size;
using state::ImageFormat;
namespace augment = modules::augment;

// The limit applies to the longer side and the other side follows in proportion: 4000x3000 with
// limit 1000 is scaled by 1/4 to 1000x750. A side never drops below 1, so 3000x1 at 100 stays one
// pixel high. A limit of 0 means no limit, just as an absent one does.
TEST(TargetSize, ShrinksToTheLimitAndNeverEnlarges) {
  struct Case {
    Size source;
    std::optional<std::uint32_t> max;
    Size want;
  };
  const Case cases[] = {
      {{4000, 3000}, 1000, {1000, 750}}, {{1920, 1080}, 1280, {1280, 720}}, {{3000, 1}, 100, {100, 1}},
      {{3000, 2000}, std::nullopt, {3000, 2000}}, {{3000, 2000}, 0, {3000, 2000}},
      {{3000, 2000}, 3000, {3000, 2000}}, {{3000, 2000}, 5000, {3000, 2000}}, {{1, 3000}, 100, {1, 100}},
      {{333, 333}, 100, {100, 100}},
  };
  for (const Case& c : cases) {
    // Both variants must agree on every row, including 333 to 100, where the scale has no exact
    // binary value.
    EXPECT_EQ(img::target_size_single(c.source, c.max), c.want) << c.source.width << "x" << c.source.height;
    EXPECT_EQ(img::target_size_double(c.source, c.max), c.want) << c.source.width << "x" << c.source.height;
  }
}

// Unlike the target size, a thumbnail is also enlarged: 100x50 grows by 2.56 to 256x128. For
// 4000x10 the height works out at 0.64 and must still come out as 1.
TEST(FitInside, ThumbnailSizes) {
  struct Case {
    Size source, want;
  };
  for (const Case c : {Case{{100, 50}, {256, 128}}, Case{{4000, 3000}, {256, 192}}, Case{{4000, 10}, {256, 1}},
                       Case{{256, 256}, {256, 256}}, Case{{10, 4000}, {1, 256}}}) {
    EXPECT_EQ(img::fit_inside(c.source, {256, 256}), c.want);
  }
}

// A backslash separates components as a slash does, and a leading dot does not start an extension.
// Paths without a usable name fall back to "image", and a byte that is not valid UTF-8 becomes
// U+FFFD, so the stem is always valid text in these rows.
TEST(OutputStem, TakesTheLastComponentWithoutItsLastExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"/s/photo.png", "photo"}, {"/s/archive.tar.png", "archive.tar"}, {"/s/.hidden", ".hidden"},
      {"/s/README", "README"},   {"C:\\x\\b.c.d", "b.c"},               {"/s/", "image"},
      {"", "image"},             {"/s/..", "image"},                    {"/s/a\xff.png", "a\xEF\xBF\xBD"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(img::output_stem(path), want) << path;
}

TEST(AugmentError, Texts) {
  const std::pair<augment::AugmentError, std::string> cases[] = {
      {augment::AugmentError::io({platform::FsErrorKind::other, "write /x: disk full"}), "I/O error: write /x: disk full"},
      {augment::AugmentError::image("bad"), "image processing error: bad"},
      {augment::AugmentError::zip("bad"), "zip error: bad"},
      {augment::AugmentError::unsupported_kind(), "unsupported item type for this augmentation"},
  };
  for (const auto& [error, want] : cases) EXPECT_EQ(error.text(), want);
}

// Fills the fields whose fate the conversion tests check. The original path is set so that a test
// can see it cleared, and stagedAt has a fixed value so that a test can see it carried over.
state::StashItem source_item(const std::string& path) {
  state::StashItem item;
  item.id = "11111111-2222-4333-8444-555555555555";
  item.kind = state::StashItemKind::image;
  item.name = "src.png";
  item.path = "/home/u/src.png";
  item.stagedPath = path;
  item.selected = true;
  item.stagedAt = 1234;
  return item;
}

// Decodes the base64 with the system's tool, independently of our encoder. The checks are EXPECT_
// because GoogleTest's ASSERT_ needs a function returning void; if decoding fails, the caller gets
// an empty image.
img::Image decode_data_url(const std::string& url) {
  const std::string prefix = "data:image/png;base64,";
  EXPECT_TRUE(url.starts_with(prefix));
  ScratchDir dir;
  const auto r = run_command("printf %s " + quoted(url.substr(prefix.size())) + " | base64 -d > " +
                             quoted(dir.file("p.png")));
  EXPECT_EQ(r.status, 0);
  auto decoded = img::decode_file(dir.file("p.png"));
  EXPECT_TRUE(decoded.has_value());
  return decoded ? decoded->image : img::Image{};
}

// The result stands in for the source item: id, selection and staging time carry over, while name,
// type, size and staged path describe the new file. The 120x80 source with limit 60 gives 60x40.
TEST(ConvertImage, WritesAFreshFolderAndReturnsTheReplacement) {
  if (!has_tool("identify") || !has_tool("webpinfo")) GTEST_SKIP() << "ImageMagick or webp tools not installed";
  ScratchDir dir;
  const std::string src = dir.file("src.png");
  write_bytes(src, *img::encode_png(pattern(120, 80, true)));
  // Not created here, so the conversion has to make the folder itself.
  const std::filesystem::path root = dir.path() / "root";
  struct Case {
    ImageFormat format;
    const char* ext;
    const char* magick;
    const char* mime;
  };
  for (const Case c : {Case{ImageFormat::webp, "webp", "WEBP", "image/webp"}, Case{ImageFormat::jpeg, "jpg", "JPEG", "image/jpeg"},
                       Case{ImageFormat::png, "png", "PNG", "image/png"}, Case{ImageFormat::gif, "gif", "GIF", "image/gif"}}) {
    SCOPED_TRACE(c.ext);
    auto item = testing::convert_image_in(source_item(src), src, c.format, 80, 60, root);
    ASSERT_TRUE(item.has_value()) << item.error().text();
    EXPECT_EQ(item->id, source_item(src).id);
    EXPECT_EQ(item->kind, state::StashItemKind::image);
    EXPECT_EQ(item->name, std::string("src.") + c.ext);
    EXPECT_EQ(item->path, std::nullopt);
    EXPECT_TRUE(item->selected);
    EXPECT_EQ(item->stagedAt, 1234u);
    EXPECT_FALSE(item->missing);
    EXPECT_EQ(item->mimeType, c.mime);
    const std::filesystem::path out(*item->stagedPath);
    // Each conversion writes to root/<uuid>/<name>, so results with equal names cannot overwrite
    // each other.
    EXPECT_EQ(out.parent_path().parent_path(), root);
    EXPECT_TRUE(util::is_uuid(out.parent_path().filename().string()));
    EXPECT_EQ(item->sizeBytes, std::filesystem::file_size(out));
    const auto id = run_command("identify -format '%m %w %h %A' " + quoted(out.string()));
    EXPECT_TRUE(id.output.starts_with(std::string(c.magick) + " 60 40")) << id.output;
    // The %A field reports whether the file has an alpha channel, and a JPEG must say False
    // although the source has transparency.
    if (c.format == ImageFormat::jpeg) {
      EXPECT_NE(id.output.find("False"), std::string::npos) << id.output;
    }
    if (c.format == ImageFormat::webp) {
      EXPECT_NE(run_command("webpinfo " + quoted(out.string())).output.find("Format: Lossless"), std::string::npos);
    }
    // The preview comes from the decoded pixels, so even the JPEG's keeps transparency.
    const img::Image preview = decode_data_url(item->preview.value_or(""));
    // The preview is fitted into 256x256 and so is larger than the written file: 80 * 256 / 120 is
    // 170.67, rounded to 171.
    EXPECT_EQ(preview.width, 256u);
    EXPECT_EQ(preview.height, 171u);
    EXPECT_TRUE(preview.has_transparency());
  }
}

// Converts at quality 10 and 95 and compares the files byte for byte. Both can share one root
// because each conversion gets its own folder.
TEST(ConvertImage, QualityMattersOnlyForJpeg) {
  ScratchDir dir;
  const std::string src = dir.file("q.png");
  write_bytes(src, *img::encode_png(pattern(64, 64)));
  for (const ImageFormat f : {ImageFormat::webp, ImageFormat::png, ImageFormat::gif, ImageFormat::jpeg}) {
    auto low = testing::convert_image_in(source_item(src), src, f, 10, std::nullopt, dir.path());
    auto high = testing::convert_image_in(source_item(src), src, f, 95, std::nullopt, dir.path());
    ASSERT_TRUE(low && high);
    const bool same = read_bytes(*low->stagedPath) == read_bytes(*high->stagedPath);
    EXPECT_EQ(same, f != ImageFormat::jpeg) << static_cast<int>(f);
  }
}

// The three sources fail for different reasons: no decoder for the extension, content that does
// not match it, and no file at all. Each is reported as an image error, even the missing file,
// which does not become an I/O error.
TEST(ConvertImage, UndecodableSourcesLeaveNothingBehind) {
  ScratchDir dir;
  const std::filesystem::path root = dir.path() / "root";
  // Created up front so that the final check has a folder to look into. It must still be empty,
  // without even an unused uuid folder.
  ASSERT_TRUE(platform::create_dirs(root));
  write_bytes(dir.file("scan.tiff"), {'I', 'I', 42, 0});
  write_bytes(dir.file("fake.jpg"), *img::encode_png(solid(2, 2, 0, 0, 0)));
  for (const char* name : {"scan.tiff", "fake.jpg", "missing.png"}) {
    auto item = testing::convert_image_in(source_item(dir.file(name)), dir.file(name), ImageFormat::png, 80, std::nullopt, root);
    ASSERT_FALSE(item.has_value()) << name;
    EXPECT_TRUE(item.error().text().starts_with("image processing error: ")) << item.error().text();
  }
  EXPECT_TRUE(std::filesystem::is_empty(root));
}

// The expected size is the one after turning, with height as the longer side, so the rotation must
// be applied before the PNG is written.
TEST(ConvertImage, RotatedPhotoComesOutUpright) {
  ScratchDir dir;
  const std::string src = std::string(QV_FIXTURES_DIR) + "/image/rotated-6.jpg";
  auto item = testing::convert_image_in(source_item(src), src, ImageFormat::png, 80, std::nullopt, dir.path());
  ASSERT_TRUE(item);
  auto out = img::decode_file(*item->stagedPath);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->image.width, 4u);
  EXPECT_EQ(out->image.height, 8u);
}

// A large JPEG may be decoded at a reduced scale as long as it stays at least as big as the
// target. For 600, half scale gives 900x600, enough for 600x400, while a quarter would give only
// 450. For 200, an eighth gives 225x150. For 1000, half scale is already too small.
TEST(ConvertImage, ScaledDecodingStaysVisuallyEqualToAFullResize) {
  if (!has_tool("convert") || !has_tool("compare")) GTEST_SKIP() << "ImageMagick not installed";
  ScratchDir dir;
  const std::string src = dir.file("photo.jpg");
  // The fixed seed makes the generated picture the same in every run, so the bound below does not
  // meet a new image each time.
  ASSERT_EQ(run_command("convert -seed 3 -size 1800x1200 plasma:fractal -blur 0x1.5 -quality 92 " + quoted(src)).status, 0);
  // 600 takes a half-scale decode, 200 an eighth, 1000 the whole picture.
  for (const std::uint32_t max : {600u, 200u, 1000u}) {
    SCOPED_TRACE(max);
    auto item = testing::convert_image_in(source_item(src), src, ImageFormat::png, 80, max, dir.path());
    ASSERT_TRUE(item) << item.error().text();
    const Size size = img::target_size_single({1800, 1200}, max);
    const std::string ref = dir.file("ref.png");
    // The "!" makes ImageMagick use exactly this size instead of keeping the aspect ratio, so both
    // pictures have equal dimensions for the comparison.
    ASSERT_EQ(run_command("convert " + quoted(src) + " -filter Lanczos -resize " + std::to_string(size.width) + "x" +
                          std::to_string(size.height) + "! " + quoted(ref))
                  .status,
              0);
    // The bound leaves room for small differences between the two resize paths, which are not
    // expected to match bit for bit.
    EXPECT_GE(magick_psnr(*item->stagedPath, ref), 36.0);
  }
}

}  // namespace
}  // namespace quorvantel::test
