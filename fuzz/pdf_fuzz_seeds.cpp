// Writes the starting corpus of pdf_fuzz into the folder given: small documents with
// text, each kind of image stream the walk handles or skips, and a broken table.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "modules/augment/convert/image/encode.hpp"
#include "support/pdf_builder.hpp"

namespace img = quorvantel::modules::augment::convert::image;
using quorvantel::test::build_pdf;
using quorvantel::test::PdfImageObject;
using quorvantel::test::zlib_compress;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pdf_fuzz_seeds FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  // The picture takes 6 x 4 x 4 = 96 bytes. Keeping the low byte of the index times 37 makes
  // neighbouring bytes differ, and it wraps: index 7 gives 259, stored as 3.
  auto picture = img::make_image(6, 4);
  for (std::size_t i = 0; i < picture->rgba.size(); ++i) picture->rgba[i] = static_cast<std::uint8_t>(i * 37);
  const auto jpeg = *img::encode_jpeg(*picture, 70);
  const std::string jpeg_text(jpeg.begin(), jpeg.end());
  // These entries must agree with the raw stream in the fourth seed: 6 x 4 pixels of three samples
  // are its 72 bytes. The image after it has 28, because with predictor 15 a row is one filter tag
  // plus six samples, and there are four rows.
  const std::string rgb = "/Width 6 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8";
  const std::string seeds[] = {
      build_pdf({.lines = {"HEADING", "A paragraph of text", "", "another (one)"}}),
      build_pdf({.lines = {"x"}, .images = {{rgb + " /Filter /DCTDecode", jpeg_text}}}),
      build_pdf({.images = {{rgb + " /Filter [/FlateDecode /DCTDecode]", zlib_compress(jpeg_text)}}}),
      build_pdf({.images = {{rgb + " /Filter /FlateDecode", zlib_compress(std::string(72, '\x50'))},
                            {"/Width 6 /Height 4 /ColorSpace /G /BitsPerComponent 8 /Filter /FlateDecode "
                             "/DecodeParms << /Predictor 15 /Columns 6 >>",
                             zlib_compress(std::string(28, '\x01'))}}}),
      build_pdf({.images = {{"/Width 1 /Height 1 /Filter /JPXDecode", "\x00\x00\x00\x0cjP  "},
                            {"/Width 2 /Height 2 /ColorSpace /DeviceCMYK /Filter /FlateDecode", zlib_compress("abcd")}}}),
      build_pdf({.lines = {"broken table"}, .images = {{rgb + " /Filter /DCTDecode", jpeg_text}}, .broken_xref = true}),
  };
  int n = 0;
  for (const std::string& seed : seeds) {
    // The counter rises before it is used, so names run from seed-1.pdf to seed-6.pdf, and a
    // second run overwrites them. Binary mode keeps newline bytes inside the compressed streams
    // unchanged.
    std::ofstream(folder / ("seed-" + std::to_string(++n) + ".pdf"), std::ios::binary) << seed;
  }
  return 0;
}
