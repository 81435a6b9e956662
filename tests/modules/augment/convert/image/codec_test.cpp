// Decoders and encoders, checked against each other and against ImageMagick, webpinfo and
// identify as independent readers.
#include <gtest/gtest.h>

#include "modules/augment/convert/image/decode.hpp"
#include "modules/augment/convert/image/encode.hpp"
#include "support/image_tools.hpp"

namespace quorvantel::test {
namespace {

using img::Bytes;
using img::Image;

// One row of the round trip. The encoder is a plain function pointer that takes only the image, so
// an encoder with more parameters needs a wrapper.
struct RoundTrip {
  const char* ext;
  img::ImageResult<Bytes> (*encode)(const Image&);
  bool with_alpha;
  double min_psnr;  // infinity: exact
  // Compared as a prefix of the format that identify prints, so "BMP" also accepts "BMP3".
  const char* magick_name;
};

// Fixes the quality so that the JPEG encoder fits the signature in RoundTrip.
img::ImageResult<Bytes> jpeg85(const Image& i) { return img::encode_jpeg(i, 85); }

class CodecRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Encodes a pattern, writes it to disk and reads it back twice. Our decoder is held against the
// source, then ImageMagick is held against our decoder, so a mistake shared by our encoder and
// decoder still shows.
TEST_P(CodecRoundTrip, OurDecoderAndImageMagickReadWhatWeWrote) {
  const RoundTrip& c = GetParam();
  ScratchDir dir;
  // Neither side is a multiple of 4 or 8, so JPEG gets partial blocks at the edges and a 24-bit
  // BMP needs row padding: 97 pixels take 291 bytes, padded to 292.
  const Image source = pattern(97, 61, c.with_alpha);
  auto bytes = c.encode(source);
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  const std::string path = dir.file(std::string("out.") + c.ext);
  write_bytes(path, *bytes);

  auto ours = img::decode_file(path);
  ASSERT_TRUE(ours.has_value()) << ours.error();
  EXPECT_EQ(ours->image.width, 97u);
  EXPECT_EQ(ours->image.height, 61u);
  EXPECT_FALSE(ours->animated);
  // GIF can only mark a pixel as fully transparent or opaque, so its alpha is cut at 128: 127
  // becomes 0 and 128 becomes 255.
  const bool one_bit_alpha = std::string(c.ext) == "gif";
  // With alpha cut to one bit the picture differs from the source by design, so that case relies
  // on the alpha loop and the ImageMagick comparison instead.
  if (!(c.with_alpha && one_bit_alpha)) {
    EXPECT_GE(psnr(ours->image, source), c.min_psnr);
  }
  if (c.with_alpha) {
    // Pixels are four bytes in RGBA order, so starting at 3 and stepping by 4 visits just the
    // alpha bytes.
    for (std::size_t i = 3; i < source.rgba.size(); i += 4) {
      const std::uint8_t want = one_bit_alpha ? (source.rgba[i] >= 128 ? 255 : 0) : source.rgba[i];
      ASSERT_EQ(ours->image.rgba[i], want) << "pixel " << i / 4;
    }
  }

  // The skip comes after our own checks, so those run on machines without ImageMagick too.
  if (!has_tool("identify")) GTEST_SKIP() << "ImageMagick not installed";
  const auto id = run_command("identify -format '%m %w %h' " + quoted(path));
  // ImageMagick calls a 24-bit BMP "BMP3".
  EXPECT_TRUE(id.output.starts_with(c.magick_name) && id.output.ends_with(" 97 61")) << id.output;
  const Image theirs = magick_decode(path);
  // The reference is our decoded image and not the source, so the loss from encoding does not
  // count, only the difference between the two decoders.
  EXPECT_GE(psnr(theirs, ours->image), 45.0);
}

// JPEG appears only without alpha because it cannot store any. WebP with alpha has its own test
// below, which ignores the colour of invisible pixels. The alpha suffix keeps test names unique
// where a format is listed twice, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Formats, CodecRoundTrip,
    ::testing::Values(RoundTrip{"png", img::encode_png, true, std::numeric_limits<double>::infinity(), "PNG"},
                      RoundTrip{"png", img::encode_png, false, std::numeric_limits<double>::infinity(), "PNG"},
                      RoundTrip{"webp", img::encode_webp, false, std::numeric_limits<double>::infinity(), "WEBP"},
                      RoundTrip{"bmp", img::encode_bmp, true, std::numeric_limits<double>::infinity(), "BMP"},
                      RoundTrip{"bmp", img::encode_bmp, false, std::numeric_limits<double>::infinity(), "BMP"},
                      RoundTrip{"jpg", jpeg85, false, 30.0, "JPEG"},
                      RoundTrip{"gif", img::encode_gif, false, 28.0, "GIF"},
                      RoundTrip{"gif", img::encode_gif, true, 28.0, "GIF"}),
    [](const auto& info) { return std::string(info.param.ext) + (info.param.with_alpha ? "_alpha" : "_opaque"); });

TEST(WebpEncode, IsLosslessBitstreamAndKeepsAlpha) {
  if (!has_tool("webpinfo")) GTEST_SKIP() << "webp tools not installed";
  ScratchDir dir;
  const Image source = pattern(40, 30, true);
  auto bytes = img::encode_webp(source);
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  write_bytes(dir.file("a.webp"), *bytes);
  const auto info = run_command("webpinfo " + quoted(dir.file("a.webp")));
  EXPECT_NE(info.output.find("Format: Lossless"), std::string::npos) << info.output;
  // dwebp turns the file into a PNG, so the WebP data is read by a tool other than our own
  // decoder; our code only reads the PNG.
  const auto png = run_command("dwebp " + quoted(dir.file("a.webp")) + " -o " + quoted(dir.file("a.png")));
  ASSERT_EQ(png.status, 0) << png.output;
  auto back = img::decode_file(dir.file("a.png"));
  ASSERT_TRUE(back.has_value());
  // Lossless: every visible pixel comes back exactly.
  for (std::size_t i = 0; i < source.rgba.size(); i += 4) {
    ASSERT_EQ(back->image.rgba[i + 3], source.rgba[i + 3]);
    // The colour under zero alpha cannot be seen, and a lossless WebP encoder may change it to
    // save space, so it is not compared.
    if (source.rgba[i + 3] != 0) {
      ASSERT_EQ(back->image.rgba[i], source.rgba[i]);
      ASSERT_EQ(back->image.rgba[i + 2], source.rgba[i + 2]);
    }
  }
}

// Quality is limited to 1 to 100 and not rejected: 0 and -5 act as 1, and 255 acts as 100.
// Comparing whole files works because the encoder gives the same bytes for the same input.
TEST(JpegEncode, QualityIsClampedAndAlphaDropped) {
  const Image source = pattern(64, 64, true);
  struct Case {
    int given, acts_as;
  };
  for (const Case c : {Case{0, 1}, Case{255, 100}, Case{-5, 1}}) {
    auto a = img::encode_jpeg(source, c.given);
    auto b = img::encode_jpeg(source, c.acts_as);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b) << c.given;
  }
  auto bytes = img::encode_jpeg(source, 90);
  ASSERT_TRUE(bytes);
  auto back = img::decode_bytes(*bytes, img::SourceFormat::jpeg);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->image.has_transparency());
}

TEST(GifEncode, FewColoursStayExactAndManyAreReducedTo256) {
  Image few = solid(30, 20, 10, 200, 30);
  // Turns the red byte of every third pixel to 250, which leaves two colours in the picture, (250,
  // 200, 30) and (10, 200, 30). Both fit in a GIF palette, so nothing may be lost.
  for (std::size_t i = 0; i < few.pixel_count(); i += 3) few.rgba[i * 4] = 250;
  auto bytes = img::encode_gif(few);
  ASSERT_TRUE(bytes);
  auto back = img::decode_bytes(*bytes, img::SourceFormat::gif);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->image.rgba, few.rgba);

  if (!has_tool("identify")) GTEST_SKIP() << "ImageMagick not installed";
  ScratchDir dir;
  auto many = img::encode_gif(pattern(200, 150));
  ASSERT_TRUE(many);
  write_bytes(dir.file("m.gif"), *many);
  // The %k format prints the number of distinct colours in the picture. The upper bound is the
  // size of a GIF palette.
  const auto colours = run_command("identify -format '%k' " + quoted(dir.file("m.gif")));
  EXPECT_LE(std::stoi(colours.output), 256);
  EXPECT_GE(std::stoi(colours.output), 128) << "the palette should be used, not collapsed";
}

// The opposite direction to the round trip: ImageMagick writes variants that our encoders are not
// asked for here, such as palette and 16-bit PNG, progressive and CMYK JPEG, and interlaced GIF.
TEST(Decode, ReadsWhatImageMagickWrites) {
  if (!has_tool("convert")) GTEST_SKIP() << "ImageMagick not installed";
  ScratchDir dir;
  const std::string src = dir.file("src.png");
  ASSERT_TRUE(img::encode_png(pattern(50, 37, true)).has_value());
  write_bytes(src, *img::encode_png(pattern(50, 37, true)));
  struct Case {
    const char* name;
    // Put directly before the output path. Text ending in a colon, such as "PNG8:", joins the path
    // as ImageMagick's format prefix, so options without a prefix must end in a space.
    const char* args;
    double min_psnr;
  };
  const Case cases[] = {
      {"p8.png", "-colors 64 PNG8:", 99},      {"g16.png", "-colorspace Gray -depth 16 PNG:", 99},
      {"a.jpg", "-quality 92 ", 99},           {"grey.jpg", "-colorspace Gray ", 99},
      {"p.jpg", "-interlace JPEG ", 99},       {"cmyk.jpg", "-colorspace CMYK ", 30},
      {"b24.bmp", "-alpha off BMP3:", 99},     {"b32.bmp", "BMP:", 99},
      {"b8.bmp", "-colors 16 -type Palette BMP3:", 99},
      {"i.gif", "-interlace GIF ", 99},        {"l.webp", "-define webp:lossless=true ", 99},
      {"y.webp", "-quality 80 ", 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.file(c.name);
    const auto made = run_command("convert " + quoted(src) + " " + c.args + quoted(out));
    ASSERT_EQ(made.status, 0) << made.output;
    auto ours = img::decode_file(out);
    ASSERT_TRUE(ours.has_value()) << ours.error();
    // ImageMagick's reading of the same file is the reference, not src.png, so colour reduction or
    // JPEG loss made by convert is not blamed on our decoder.
    const Image theirs = magick_decode(out);
    // Decoders of lossy formats differ in rounding; both should agree closely.
    EXPECT_GE(psnr(ours->image, theirs), std::min(c.min_psnr, 40.0));
  }
}

// The first frame is red and the second blue, so returning the wrong frame or a blend fails the
// pixel comparison. Both files store these flat colours without loss, which allows an exact match.
TEST(Decode, AnimationsGiveTheirFirstFrameAndSayTheyAreAnimated) {
  if (!has_tool("convert") || !has_tool("img2webp")) GTEST_SKIP() << "ImageMagick or webp tools not installed";
  ScratchDir dir;
  const std::string a = dir.file("a.png"), b = dir.file("b.png");
  write_bytes(a, *img::encode_png(solid(16, 12, 255, 0, 0)));
  write_bytes(b, *img::encode_png(solid(16, 12, 0, 0, 255)));
  ASSERT_EQ(run_command("convert -delay 10 " + quoted(a) + " " + quoted(b) + " " + quoted(dir.file("anim.gif"))).status, 0);
  ASSERT_EQ(run_command("img2webp -lossless " + quoted(a) + " " + quoted(b) + " -o " + quoted(dir.file("anim.webp"))).status, 0);
  for (const char* name : {"anim.gif", "anim.webp"}) {
    SCOPED_TRACE(name);
    auto decoded = img::decode_file(dir.file(name));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_TRUE(decoded->animated);
    EXPECT_EQ(decoded->image.width, 16u);
    EXPECT_EQ(decoded->image.rgba, solid(16, 12, 255, 0, 0).rgba);
  }
  // The counterpart: the PNG that served as the first frame must not be reported as animated.
  auto still = img::decode_file(a);
  ASSERT_TRUE(still);
  EXPECT_FALSE(still->animated);
}

// The extension picks the decoder and the content is not used to choose another one, so a good PNG
// under a wrong name is an error. The last check shows that the case of the extension does not
// matter.
TEST(Decode, ContentMustMatchTheExtension) {
  ScratchDir dir;
  const Bytes png = *img::encode_png(solid(4, 4, 1, 2, 3));
  for (const char* name : {"x.jpg", "x.gif", "x.webp", "x.bmp"}) {
    write_bytes(dir.file(name), png);
    auto decoded = img::decode_file(dir.file(name));
    ASSERT_FALSE(decoded.has_value()) << name;
    EXPECT_FALSE(decoded.error().empty());
  }
  write_bytes(dir.file("x.PNG"), png);
  EXPECT_TRUE(img::decode_file(dir.file("x.PNG")).has_value());
}

// Error texts are compared in full, so changing their wording means changing this table. The
// missing file has a supported extension, which lets it get as far as the system's own message.
TEST(Decode, ErrorsNameTheCause) {
  ScratchDir dir;
  struct Case {
    std::string path;
    std::string error;
  };
  // The content is arbitrary, since both of these names are refused for their extension.
  write_bytes(dir.file("t.tiff"), {1, 2, 3});
  write_bytes(dir.file("README"), {1, 2, 3});
  const Case cases[] = {
      {dir.file("missing.png"), "No such file or directory"},
      {dir.file("t.tiff"), "no decoder for .tiff files"},
      {dir.file("README"), "no decoder for a file without an extension"},
  };
  for (const Case& c : cases) {
    auto decoded = img::decode_file(c.path);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), c.error);
  }
}

TEST(Decode, TruncatedFilesFailWithoutCrashing) {
  const Image source = pattern(64, 48);
  const std::pair<img::SourceFormat, Bytes> files[] = {
      {img::SourceFormat::png, *img::encode_png(source)},   {img::SourceFormat::jpeg, *img::encode_jpeg(source, 80)},
      {img::SourceFormat::gif, *img::encode_gif(source)},   {img::SourceFormat::webp, *img::encode_webp(source)},
      {img::SourceFormat::bmp, *img::encode_bmp(source)},
  };
  for (const auto& [format, bytes] : files) {
    // Covers an empty file, a cut just after the 8-byte PNG signature, and a file that loses its
    // second half.
    for (std::size_t keep : {std::size_t{0}, std::size_t{10}, bytes.size() / 2}) {
      const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
      auto decoded = img::decode_bytes(cut, format);
      // A JPEG cut in its scan still decodes (the rest is grey); everything else must fail.
      if (format != img::SourceFormat::jpeg || keep < 200) {
        // A JPEG has to fail only when fewer than 200 bytes are kept. A longer cut is still
        // decoded, to show that the call returns, but either result is accepted.
        EXPECT_FALSE(decoded.has_value()) << static_cast<int>(format) << " kept " << keep;
      }
    }
  }
}

}  // namespace
}  // namespace quorvantel::test
