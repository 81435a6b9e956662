// Files that declare huge pictures are refused from their headers, before any pixel buffer
// is allocated.
#include <gtest/gtest.h>

#include "modules/augment/convert/image/decode.hpp"
#include "modules/augment/convert/image/encode.hpp"
#include "support/image_tools.hpp"

namespace quorvantel::test {
namespace {

using img::Bytes;

// Small files are written byte by byte with headers that declare enormous pictures, and the
// decoder must refuse each one with the text about the limit. The helpers here write numbers in
// the byte order each format wants, and one builder per format puts them in place. Apart from the
// size, the headers have to be well formed, or the decoder could fail for another reason. The last
// test tries the size check itself around its limit.
void put_be32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
// Writes the n lowest bytes, least significant first, and drops the rest: 54 in four bytes becomes
// 0x36, 0, 0, 0.
void put_le(Bytes& b, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= data[i];
    // The subtraction turns the lowest bit into a mask of all ones or all zeros, so the polynomial
    // is applied only when a 1 is shifted out.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// The input must begin with the four-letter type. The length field leaves the type out, while the
// checksum covers type and data: IHDR's 17 bytes are announced as 13.
void put_png_chunk(Bytes& b, const Bytes& type_and_data) {
  put_be32(b, static_cast<std::uint32_t>(type_and_data.size() - 4));
  b.insert(b.end(), type_and_data.begin(), type_and_data.end());
  put_be32(b, crc32(type_and_data.data(), type_and_data.size()));
}

Bytes png_header(std::uint32_t w, std::uint32_t h) {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr = {'I', 'H', 'D', 'R'};
  put_be32(ihdr, w);
  put_be32(ihdr, h);
  // 8 bits per sample, RGBA, and no interlacing.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  put_png_chunk(b, ihdr);
  put_png_chunk(b, {'I', 'D', 'A', 'T'});
  put_png_chunk(b, {'I', 'E', 'N', 'D'});
  return b;
}

Bytes bmp_header(std::uint32_t w, std::uint32_t h) {
  Bytes b = {'B', 'M'};
  // 54 is the 14-byte file header plus the 40-byte info header, so the file ends where its pixels
  // would begin.
  put_le(b, 54, 4);
  put_le(b, 0, 4);
  put_le(b, 54, 4);
  put_le(b, 40, 4);
  put_le(b, w, 4);
  put_le(b, h, 4);
  put_le(b, 1, 2);
  put_le(b, 24, 2);
  b.insert(b.end(), 24, 0);
  return b;
}

// The huge size is that of the screen. The one frame inside it is only 1x1.
Bytes gif_header(std::uint16_t w, std::uint16_t h) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  put_le(b, w, 2);
  put_le(b, h, 2);
  b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // 2-colour global map
  b.insert(b.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B});
  return b;
}

Bytes webp_lossless_header(std::uint32_t w, std::uint32_t h) {
  Bytes b = {'R', 'I', 'F', 'F'};
  put_le(b, 4 + 8 + 6, 4);
  b.insert(b.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
  put_le(b, 6, 4);
  b.push_back(0x2F);
  // Each side is stored less one in 14 bits, so 16384 becomes 16383, the largest value that fits.
  put_le(b, (w - 1) | (std::uint64_t{h - 1} << 14), 4);
  b.push_back(0);
  return b;
}

Bytes jpeg_declaring(std::uint16_t w, std::uint16_t h) {
  Bytes b = *img::encode_jpeg(solid(8, 8, 9, 9, 9), 50);
  for (std::size_t i = 0; i + 8 < b.size(); ++i) {
    // Finds the baseline frame header of a real 8x8 JPEG. After the marker come two length bytes
    // and the precision, then the height before the width.
    if (b[i] == 0xFF && b[i + 1] == 0xC0) {
      b[i + 5] = static_cast<std::uint8_t>(h >> 8), b[i + 6] = static_cast<std::uint8_t>(h);
      b[i + 7] = static_cast<std::uint8_t>(w >> 8), b[i + 8] = static_cast<std::uint8_t>(w);
      break;
    }
  }
  return b;
}

TEST(DecodeLimits, HugeDeclaredSizesAreRefusedWithAClearText) {
  struct Case {
    const char* what;
    img::SourceFormat format;
    Bytes bytes;
  };
  const Case cases[] = {
      {"png 20000x20000", img::SourceFormat::png, png_header(20000, 20000)},
      {"jpeg 60000x60000", img::SourceFormat::jpeg, jpeg_declaring(60000, 60000)},
      {"gif 65535x65535", img::SourceFormat::gif, gif_header(65535, 65535)},
      {"webp 16384x16384", img::SourceFormat::webp, webp_lossless_header(16384, 16384)},
      {"bmp 20000x20000", img::SourceFormat::bmp, bmp_header(20000, 20000)},
      {"bmp 2^31-1 squared", img::SourceFormat::bmp, bmp_header(0x7FFFFFFF, 0x7FFFFFFF)},
  };
  for (const Case& c : cases) {
    auto decoded = img::decode_bytes(c.bytes, c.format);
    ASSERT_FALSE(decoded.has_value()) << c.what;
    EXPECT_NE(decoded.error().find("larger than the limit of 100 megapixels"), std::string::npos)
        << c.what << ": " << decoded.error();
  }
}

TEST(DecodeLimits, SizeCheckBoundaries) {
  struct Case {
    std::uint64_t w, h;
    bool ok;
  };
  // The limit is on the product, not on a side: 100000000x1 passes. 2^33 would become 0 if cut to
  // 32 bits, and must still be refused.
  for (const Case c : {Case{10000, 10000, true}, Case{10000, 10001, false}, Case{100000000, 1, true},
                       Case{0, 5, false}, Case{5, 0, false}, Case{0xFFFFFFFF, 0xFFFFFFFF, false},
                       Case{std::uint64_t{1} << 33, 1, false}}) {
    EXPECT_EQ(img::check_decoded_size(c.w, c.h).has_value(), c.ok) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace quorvantel::test
