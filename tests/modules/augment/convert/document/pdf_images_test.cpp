// PDF conversion with images, on documents written by the test's own PDF builder.
#include "modules/augment/convert/document/pdf_images.hpp"

#include <gtest/gtest.h>

#include "log/log.hpp"
#include "modules/augment/convert/document/convert_document.hpp"
#include "modules/augment/convert/image/decode.hpp"
#include "modules/augment/convert/image/encode.hpp"
#include "support/image_tools.hpp"
#include "support/pdf_builder.hpp"
#include "support/output_folder.hpp"

namespace quorvantel::test {
namespace {

namespace doc = modules::augment::convert::document;
using quorvantel::testing::write;
using state::DocumentFormat;

// Returns the JPEG as a string, so that it can be put into a PDF stream and later compared byte
// for byte with what comes out.
std::string jpeg_of(std::uint32_t w, std::uint32_t h) {
  const auto bytes = *img::encode_jpeg(pattern(w, h), 80);
  return std::string(bytes.begin(), bytes.end());
}

// The stream of a DCTDecode image is a whole JPEG file, so the data goes in as it is. The caller
// passes the size again for the dictionary, and it should match that of the JPEG.
PdfImageObject dct(const std::string& jpeg, std::uint32_t w, std::uint32_t h) {
  return {"/Width " + std::to_string(w) + " /Height " + std::to_string(h) +
              " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
          jpeg};
}

// Compresses raw and adds the matching filter, so the dictionary passed in must not name a filter
// itself.
PdfImageObject flate(const std::string& raw, const std::string& dict) {
  return {dict + " /Filter /FlateDecode", zlib_compress(raw)};
}

// Uses EXPECT because ASSERT returns without a value and so works only in void functions. If the
// document does not open, the list comes back empty and the caller's own checks go on from there.
std::vector<doc::ExtractedImage> extract(const std::string& pdf_bytes) {
  auto document = modules::augment::pdf::Document::open(pdf_bytes);
  EXPECT_TRUE(document) << (document ? "" : document.error());
  return document ? doc::extract_pdf_images(*document) : std::vector<doc::ExtractedImage>{};
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// With images the result is a folder named after the title, which holds the page and an images
// subfolder; the old item's id and stagedAt carry over as they do for a single file.
TEST(PdfImages, TwoJpegsGiveAFolderWithPageAndImages) {
  ScratchDir dir;
  const std::string a = jpeg_of(8, 6);
  const std::string b = jpeg_of(5, 9);
  write(dir / "report.pdf", build_pdf({.lines = {"SUMMARY", "First line", "second line"}, .images = {dct(a, 8, 6), dct(b, 5, 9)}}));
  state::StashItem old;
  old.id = "id-1";
  old.stagedAt = 42;
  auto out = testing::convert_document_in(old, dir.file("report.pdf"), DocumentFormat::html, dir / "root");
  ASSERT_TRUE(out) << out.error().text();
  EXPECT_EQ(out->kind, state::StashItemKind::folder);
  EXPECT_EQ(out->name, "report");
  EXPECT_EQ(out->mimeType, "inode/directory");
  EXPECT_EQ(out->id, "id-1");
  EXPECT_EQ(out->stagedAt, 42u);
  const std::filesystem::path folder = *out->stagedPath;
  EXPECT_EQ(folder.filename(), "report");
  EXPECT_EQ(folder.parent_path().parent_path(), dir / "root");
  // The JPEGs must come out byte for byte, since encoding them again would lose quality. Their
  // numbers start at 001 and follow the order in which the images were given to the builder.
  EXPECT_EQ(as_text(read_bytes((folder / "images/img-001.jpg").string())), a);
  EXPECT_EQ(as_text(read_bytes((folder / "images/img-002.jpg").string())), b);
  const std::string page = as_text(read_bytes((folder / "report.html").string()));
  // In the page with images the text lines are joined into one paragraph, SUMMARY included,
  // whereas the Markdown below makes a heading of it and keeps the line breaks.
  EXPECT_EQ(page,
            "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>report</title>\n</head>\n<body>\n"
            "<h1>report</h1>\n<p>SUMMARY First line second line</p>\n<h2>Images</h2>\n"
            "<figure><img src=\"images/img-001.jpg\" alt=\"Image 1\"/></figure>\n"
            "<figure><img src=\"images/img-002.jpg\" alt=\"Image 2\"/></figure>\n</body>\n</html>\n");
  // The item is a folder, yet its preview is the text of the page inside it.
  EXPECT_EQ(out->preview, page);
  // The size is the sum of the files in the folder: both images and the page.
  EXPECT_EQ(out->sizeBytes, a.size() + b.size() + page.size());

  auto md = testing::convert_document_in(old, dir.file("report.pdf"), DocumentFormat::markdown, dir / "root");
  ASSERT_TRUE(md);
  EXPECT_EQ(as_text(read_bytes((std::filesystem::path(*md->stagedPath) / "report.md").string())),
            "# report\n\n## SUMMARY\n\nFirst line\nsecond line\n\n## Images\n\n![Image 1](images/img-001.jpg)\n\n"
            "![Image 2](images/img-002.jpg)");
}

// A grey picture of 10 by 10 at 8 bits needs 100 bytes. The first image has 90 and is dropped with
// a log line; the second has 120 and is accepted, with the surplus ignored.
TEST(PdfImages, FlateGreyNeedsWidthTimesHeightBytes) {
  const std::string dict = "/Width 10 /Height 10 /ColorSpace /DeviceGray /BitsPerComponent 8";
  std::string raw(120, '\0');
  // The values climb in steps of 2 up to 238, which still fits a byte, so each pixel has its own
  // value and a shifted row would show.
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<char>(i * 2);
  // The capture has to exist before the extraction runs, or the message would be missed.
  log::Capture capture;
  auto images = extract(build_pdf({.images = {flate(raw.substr(0, 90), dict), flate(raw, dict)}}));
  EXPECT_TRUE(capture.contains(log::Level::debug, doc::log_target,
                               "extract_pdf_images: PNG re-encode failed for (6, 0): image processing error: raw gray "
                               "buffer too small (90 bytes, expected 100)"));
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].extension, "png");
  auto decoded = img::decode_bytes(images[0].bytes, img::SourceFormat::png);
  ASSERT_TRUE(decoded) << decoded.error();
  ASSERT_EQ(decoded->image.width, 10u);
  ASSERT_EQ(decoded->image.height, 10u);
  EXPECT_TRUE(decoded->image.grey);
  // Decoded pixels take four bytes even for grey, so i * 4 is the first channel of pixel i. Only
  // the first 100 raw bytes have a pixel to match.
  for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(decoded->image.rgba[i * 4], static_cast<std::uint8_t>(raw[i])) << i;
}

TEST(PdfImages, UnsupportedImagesAreSkippedWithTheirReason) {
  // Twelve bytes are a complete RGB picture of 2 by 2, so the cases that use it cannot fail for
  // want of data.
  const std::string rgb(2 * 2 * 3, '\x40');
  struct Case {
    PdfImageObject image;
    std::string log;
  };
  // Each image has one trait that rules it out. The 16 and 24 bytes are the right amounts for four
  // CMYK pixels and for four RGB pixels of 16 bits, so size is not the reason. Two texts stop
  // early, because the printed form of an Indexed space and the decompressor's own message are not
  // pinned.
  const Case cases[] = {
      {flate(std::string(16, 'x'), "/Width 2 /Height 2 /ColorSpace /DeviceCMYK /BitsPerComponent 8"),
       "extract_pdf_images: skipping image (6, 0) with unsupported colour space DeviceCMYK"},
      {flate(std::string(4, 'x'), "/Width 2 /Height 2 /ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>] /BitsPerComponent 8"),
       "extract_pdf_images: skipping image (6, 0) with unsupported colour space "},
      {flate(std::string(24, 'x'), "/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 16"),
       "extract_pdf_images: skipping image (6, 0) with unsupported bits-per-component 16"},
      {{"/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter [/LZWDecode /CCITTFaxDecode]", "x"},
       "extract_pdf_images: skipping image (6, 0) with unsupported filter chain [\"LZWDecode\", \"CCITTFaxDecode\"]"},
      {{"/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8", rgb},
       "extract_pdf_images: skipping image (6, 0) with unsupported filter chain []"},
      {{"/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode", "not zlib data at all"},
       "extract_pdf_images: decompression failed for (6, 0): "},
  };
  // Every case builds a document with one image, which is why the object is (6, 0) each time. The
  // fresh capture keeps an earlier case's record from satisfying a later one.
  for (const Case& c : cases) {
    log::Capture capture;
    EXPECT_TRUE(extract(build_pdf({.images = {c.image}})).empty()) << c.log;
    bool found = false;
    for (const auto& r : capture.records()) {
      // Other code may log during the extraction too, so a record counts only if its level, target
      // and start of message all match.
      found = found || (r.level == log::Level::debug && r.target == doc::log_target && r.message.starts_with(c.log));
    }
    EXPECT_TRUE(found) << c.log;
  }
  // Sizes that are not direct positive integers are passed over silently.
  log::Capture capture;
  // The first image has a width of 0, and the second gives its height as a reference to another
  // object instead of a number.
  EXPECT_TRUE(extract(build_pdf({.images = {flate(rgb, "/Width 0 /Height 2 /ColorSpace /DeviceRGB"),
                                            flate(rgb, "/Width 2 /Height 1 0 R /ColorSpace /DeviceRGB")}}))
                  .empty());
  // Only records of the document converter's own target are ruled out; other targets may still
  // log.
  for (const auto& r : capture.records()) EXPECT_NE(r.target, doc::log_target) << r.message;
}

// The skipped image must not count: a folder is made only when at least one image was really
// extracted.
TEST(PdfImages, OnlyUnsupportedImagesGiveTextOnlyResult) {
  ScratchDir dir;
  write(dir / "cmyk.pdf",
        build_pdf({.lines = {"Text"},
                   .images = {flate(std::string(16, 'x'), "/Width 2 /Height 2 /ColorSpace /DeviceCMYK /BitsPerComponent 8")}}));
  // The old item is empty here, so the name cmyk.md can only come from the source path.
  auto out = testing::convert_document_in({}, dir.file("cmyk.pdf"), DocumentFormat::markdown, dir / "root");
  ASSERT_TRUE(out);
  EXPECT_EQ(out->kind, state::StashItemKind::text);
  EXPECT_EQ(out->name, "cmyk.md");
}

TEST(PdfImages, JpegBehindFlateIsWrittenAsTheJpegFile) {
  // A JPEG stored deflated: the file written is the JPEG itself, not its deflated form.
  const std::string jpeg = jpeg_of(7, 7);
  // PDF filters are listed in the order in which they are undone, so inflating comes first and
  // leaves the JPEG, which is then kept as it is.
  auto images = extract(build_pdf(
      {.images = {{"/Width 7 /Height 7 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/FlateDecode /DCTDecode]",
                   zlib_compress(jpeg)}}}));
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].extension, "jpg");
  EXPECT_EQ(as_text(images[0].bytes), jpeg);
}

TEST(PdfImages, ObjectOrderAndBrokenCrossReferences) {
  // One image for each kind of output: JPEG 2000 and JPEG data are passed through, and raw grey is
  // encoded as PNG. The first payload is no real picture, which shows that it is copied without
  // being decoded. /G is the short name of DeviceGray, and 2 by 2 pixels need the four bytes in
  // grey.
  const std::string jpeg = jpeg_of(4, 4);
  const std::string grey(4, '\x10');
  const std::vector<PdfImageObject> objects{
      {"/Width 1 /Height 1 /Filter /JPXDecode", "jp2-bytes"},
      dct(jpeg, 4, 4),
      flate(grey, "/Width 2 /Height 2 /ColorSpace /G /BitsPerComponent 8"),
  };
  // The second round damages the cross-reference table, so the objects have to be found without
  // it; the count, order and kinds must stay the same.
  for (bool broken : {false, true}) {
    // The page draws the images last first; the numbering follows the objects.
    auto images = extract(build_pdf({.images = objects, .broken_xref = broken}));
    // Has to be an ASSERT, since the lines below index the list.
    ASSERT_EQ(images.size(), 3u) << broken;
    EXPECT_EQ(images[0].extension, "jp2");
    // A rebuilt table takes a stream's end from its "endstream", line break included.
    EXPECT_EQ(as_text(images[0].bytes), broken ? "jp2-bytes\n" : "jp2-bytes");
    EXPECT_EQ(images[1].extension, "jpg");
    EXPECT_EQ(images[2].extension, "png");
  }
}

TEST(PdfImages, RawBuffersMustHoldTheWholePicture) {
  // Eleven bytes are enough for a grey picture of 3 by 3, which needs 9, but one short for an RGB
  // picture of 2 by 2, which needs 2 * 2 * 3 = 12.
  const std::vector<std::uint8_t> eleven(11, 7);
  auto grey = doc::gray_to_png(eleven, 3, 3);
  ASSERT_TRUE(grey);
  auto rgb = doc::rgb_to_png(eleven, 2, 2);
  ASSERT_FALSE(rgb);
  EXPECT_EQ(rgb.error().text(), "image processing error: raw RGB(A) buffer too small (11 bytes, expected 12)");
  // The needed size has to be computed in 64 bits. In 32 bits 4294967295 * 4294967295 wraps around
  // to 1, and the eleven bytes would pass as enough.
  auto large = doc::gray_to_png(eleven, 0xFFFFFFFFu, 0xFFFFFFFFu);
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error().text(),
            "image processing error: raw gray buffer too small (11 bytes, expected 18446744065119617025)");
}

TEST(PdfImages, TitleIsEscapedOnlyInTheHtmlPage) {
  // "<" cannot stand in a Windows file name; the layout tests cover it.
  ScratchDir dir;
  // The ampersand is valid in a file name but has to be escaped in HTML, so it tells the two uses
  // of the title apart. The image is there to force the folder form.
  write(dir / "R&D.pdf", build_pdf({.lines = {"x"}, .images = {dct(jpeg_of(2, 2), 2, 2)}}));
  auto out = testing::convert_document_in({}, dir.file("R&D.pdf"), DocumentFormat::html, dir / "root");
  ASSERT_TRUE(out) << out.error().text();
  // The item, the folder's page file and the path keep the plain "R&D"; only the title and h1
  // elements carry the escaped form.
  EXPECT_EQ(out->name, "R&D");
  const std::string page = as_text(read_bytes((std::filesystem::path(*out->stagedPath) / "R&D.html").string()));
  EXPECT_NE(page.find("<title>R&amp;D</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>R&amp;D</h1>"), std::string::npos);
}

}  // namespace
}  // namespace quorvantel::test
