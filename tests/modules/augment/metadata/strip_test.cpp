// Metadata stripping, with exiftool as the referee of what is left.
#include "modules/augment/metadata/strip.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "modules/augment/convert/image/decode.hpp"
#include "modules/augment/convert/image/encode.hpp"
#include "support/image_tools.hpp"

namespace quorvantel::test {
namespace {

using modules::augment::metadata::strip_image_metadata;

// Matches on part of the file name, so "tmp-strip" has to follow the name the strip gives its
// temporary files. If that name changes, this returns an empty list and the emptiness checks in
// the tests below pass without having looked at anything.
std::vector<std::string> leftovers(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    if (e.path().filename().string().find("tmp-strip") != std::string::npos) names.push_back(e.path().filename().string());
  }
  return names;
}

TEST(StripMetadata, RefusalsKeepTheFileAndNameTheCause) {
  ScratchDir dir;
  // One valid PNG goes under four names, so a refusal among them comes from the name, or from a
  // name that disagrees with the contents, and not from a damaged picture.
  const img::Bytes png = *img::encode_png(solid(4, 4, 9, 9, 9));
  write_bytes(dir.file("photo.tiff"), png);
  write_bytes(dir.file("README"), png);
  write_bytes(dir.file("fake.jpg"), png);
  write_bytes(dir.file(".png"), png);
  struct Case {
    std::string name;
    std::string error_start;
  };
  // README has no extension and .png counts as a name with a leading dot, so both messages end in
  // a bare dot. The last two names pass the extension check and fail at the decoding step instead.
  const Case cases[] = {
      {"photo.tiff", "metadata strip not supported for .tiff"},
      {"README", "metadata strip not supported for ."},
      {".png", "metadata strip not supported for ."},
      {"fake.jpg", "decode failed: Not a JPEG file"},
      {"missing.png", "decode failed: No such file or directory"},
  };
  for (const Case& c : cases) {
    auto r = strip_image_metadata(dir.file(c.name));
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_TRUE(r.error().starts_with(c.error_start)) << r.error();
    // A prefix check is too weak here: "not supported for .png" also starts with "not supported
    // for .". Equality demands that nothing follows the dot.
    if (c.name == "README" || c.name == ".png") {
      EXPECT_EQ(r.error(), c.error_start);
    }
  }
  EXPECT_EQ(read_bytes(dir.file("fake.jpg")), png);
  EXPECT_TRUE(leftovers(dir).empty());
}

TEST(StripMetadata, AnimationsAreRefusedRatherThanCutToOneFrame) {
  if (!has_tool("convert") || !has_tool("img2webp")) GTEST_SKIP() << "ImageMagick or webp tools not installed";
  ScratchDir dir;
  write_bytes(dir.file("a.png"), *img::encode_png(solid(8, 8, 255, 0, 0)));
  write_bytes(dir.file("b.png"), *img::encode_png(solid(8, 8, 0, 255, 0)));
  // The red and the green frame differ in each pixel, so the tools have no reason to merge them
  // into a still picture, which the strip would accept.
  ASSERT_EQ(run_command("convert " + quoted(dir.file("a.png")) + " " + quoted(dir.file("b.png")) + " " +
                        quoted(dir.file("anim.gif"))).status, 0);
  ASSERT_EQ(run_command("img2webp " + quoted(dir.file("a.png")) + " " + quoted(dir.file("b.png")) + " -o " +
                        quoted(dir.file("anim.webp"))).status, 0);
  for (const char* name : {"anim.gif", "anim.webp"}) {
    const auto before = read_bytes(dir.file(name));
    auto r = strip_image_metadata(dir.file(name));
    ASSERT_FALSE(r.has_value()) << name;
    EXPECT_NE(r.error().find("animated"), std::string::npos) << r.error();
    EXPECT_EQ(read_bytes(dir.file(name)), before);
  }
}

TEST(StripMetadata, NothingIsLeftForExiftoolAndPhotosStandUpright) {
  if (!has_tool("exiftool") || !has_tool("identify")) GTEST_SKIP() << "exiftool or ImageMagick not installed";
  ScratchDir dir;
  // The sides differ on purpose: a quarter turn shows up as 40 by 60 instead of 60 by 40, which a
  // square picture would hide.
  const img::Image source = pattern(60, 40, true);
  struct Case {
    const char* name;
    img::Bytes bytes;
    bool turned;  // written with orientation 6
  };
  // The capitals in photo.JPEG also check that the extension is matched without regard to case.
  const Case cases[] = {
      {"photo.JPEG", *img::encode_jpeg(source, 70), true},
      {"shot.webp", *img::encode_webp(source), true},
      {"pic.png", *img::encode_png(source), false},
      {"clip.gif", *img::encode_gif(source), false},
  };
  const std::string tags =
      " -Artist=someone -GPSLatitude=48.85 -GPSLatitudeRef=N -GPSLongitude=2.35 -GPSLongitudeRef=E"
      " -XMP-dc:Creator=someone -Comment=hello";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    write_bytes(path, c.bytes);
    std::string args = tags;
    if (std::string(c.name).ends_with("JPEG")) args += " -IPTC:Keywords=secret";
    // The # makes exiftool write the raw number 6, which stands for a quarter turn, instead of
    // looking for an orientation described in words.
    if (c.turned) args += " -Orientation#=6";
    const auto tagged = run_command("exiftool -q -overwrite_original" + args + " " + quoted(path));
    ASSERT_EQ(tagged.status, 0) << tagged.output;
    // Proves that the tags went in. Without this, the search for leftovers below would also pass
    // on a file that was never tagged.
    ASSERT_NE(run_command("exiftool -s -G " + quoted(path)).output.find("someone"), std::string::npos);

    auto size = strip_image_metadata(path);
    ASSERT_TRUE(size.has_value()) << size.error();
    EXPECT_EQ(*size, std::filesystem::file_size(path));
    const std::string left = run_command("exiftool -s -G -a " + quoted(path)).output;
    // "[XMP" stays open so that it also matches longer group names. The plain words catch a value
    // that survives under a group not listed here.
    for (const char* group : {"[EXIF]", "[XMP", "[IPTC]", "[GPS]", "someone", "secret", "Orientation"}) {
      EXPECT_EQ(left.find(group), std::string::npos) << group << " left in:\n" << left;
    }
    const auto dims = run_command("identify -format '%w %h' " + quoted(path)).output;
    // Once the orientation tag is gone a viewer no longer turns the picture, so the strip has to
    // turn the pixels themselves: 60 by 40 with orientation 6 becomes 40 by 60.
    EXPECT_EQ(dims, c.turned ? "40 60" : "60 40");
  }
  EXPECT_TRUE(leftovers(dir).empty());
}

TEST(StripMetadata, ConcurrentStripsOfOneFileNeverShareATemporaryFile) {
  ScratchDir dir;
  const std::string path = dir.file("same.png");
  write_bytes(path, *img::encode_png(pattern(300, 200)));
  // Sized before the threads start and not resized afterwards, so the references they hold stay
  // valid. Each thread writes its own element, which needs no lock.
  std::vector<std::expected<std::uint64_t, std::string>> results(6);
  {
    // The inner block is what waits: the jthread destructors join at its end, so the results and
    // the file are read after the six strips are done.
    std::vector<std::jthread> threads;
    for (auto& r : results) threads.emplace_back([&r, &path] { r = strip_image_metadata(path); });
  }
  for (const auto& r : results) EXPECT_TRUE(r.has_value()) << r.error();
  auto decoded = img::decode_file(path);
  ASSERT_TRUE(decoded.has_value());
  // PNG is lossless, so the pixels must match the source whichever strip wrote last and however
  // many read the output of another.
  EXPECT_EQ(decoded->image.rgba, pattern(300, 200).rgba);
  EXPECT_TRUE(leftovers(dir).empty());
}

}  // namespace
}  // namespace quorvantel::test
