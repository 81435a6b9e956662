/*
 * Encodes a PngSpec as a complete PNG in memory. The samples are packed into rows and filtered
 * pass by pass into one buffer, which is then wrapped as a zlib stream and put in a single IDAT
 * chunk. Chunks follow the order PNG demands: IHDR, PLTE, tRNS, IDAT, IEND. The spec is not
 * validated, so samples must hold width * height * channels values that fit the depth.
 */
#include "support/png_writer.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace quorvantel::test {

namespace {

// The negated low bit is a mask of all ones or zeros, so the polynomial is applied only when that
// bit is set. The inversions at entry and exit let a previous result be passed in to continue a
// sum.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Big-endian, as PNG lengths and CRCs and the zlib checksum need.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::vector<std::uint8_t> zlib_stored(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out{0x78, 0x01};
  std::size_t at = 0;
  // The length field has 16 bits, so 70000 bytes become blocks of 65535 and 4465. Testing at the
  // end gives empty input its one final block.
  do {
    const std::size_t n = std::min<std::size_t>(65535, data.size() - at);
    // This byte holds the final-block flag and the stored type, 0; the length and its complement
    // follow, low byte first.
    out.push_back(at + n == data.size() ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(n));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(~n));
    out.push_back(static_cast<std::uint8_t>(~n >> 8));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < data.size());
  // Adler-32 of the uncompressed data, which closes the zlib stream.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t c : data) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(out, (b << 16) | a);
  return out;
}

// Ties go to a, then b, then c, and a decoder must choose alike: for a = 8, b = 11, c = 10 the
// estimate is 9, a and c are both 1 away, and a wins.
int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Appends the filtered rows of one (sub-)image whose pixels are picked by the pass grid.
void add_pass(const PngSpec& s, std::uint32_t x0, std::uint32_t y0, std::uint32_t dx, std::uint32_t dy,
              std::vector<std::uint8_t>& out) {
  // A pass without pixels adds nothing, not even a filter byte.
  if (x0 >= s.width || y0 >= s.height) return;
  const int channels = png_channels(s.colour_type);
  // Rounds up: width 37 with x0 = 4 and dx = 8 gives 5 pixels, at columns 4, 12, 20, 28 and 36.
  const std::uint32_t w = (s.width - x0 + dx - 1) / dx;
  const std::size_t bits_per_pixel = static_cast<std::size_t>(channels * s.depth);
  const std::size_t row_bytes = (w * bits_per_pixel + 7) / 8;
  // Filters work on whole bytes, so pixels smaller than a byte use a distance of 1.
  const std::size_t bpp = std::max<std::size_t>(1, bits_per_pixel / 8);
  // The row above the first one counts as zeros, afresh for each pass.
  std::vector<std::uint8_t> previous(row_bytes, 0), row(row_bytes);
  int filter = 0;
  for (std::uint32_t y = y0; y < s.height; y += dy) {
    // Small samples are ORed in below, so bits of the last row must go first.
    std::fill(row.begin(), row.end(), 0);
    std::size_t bit = 0;
    for (std::uint32_t x = x0; x < s.width; x += dx) {
      for (int c = 0; c < channels; ++c) {
        const std::uint16_t v = s.samples[(std::size_t{y} * s.width + x) * channels + c];
        if (s.depth == 16) {
          row[bit / 8] = static_cast<std::uint8_t>(v >> 8);
          row[bit / 8 + 1] = static_cast<std::uint8_t>(v);
        } else {
          // The leftmost pixel takes the highest bits: at depth 2 the second one is shifted by 4.
          row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - s.depth - bit % 8));
        }
        bit += static_cast<std::size_t>(s.depth);
      }
    }
    out.push_back(static_cast<std::uint8_t>(filter));
    for (std::size_t i = 0; i < row_bytes; ++i) {
      // Neighbours are the unfiltered bytes, which a decoder has already restored when it needs
      // them.
      const int a = i >= bpp ? row[i - bpp] : 0, b = previous[i], c = i >= bpp ? previous[i - bpp] : 0;
      const int predicted = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : paeth(a, b, c);
      // The difference wraps modulo 256: 5 - 250 is stored as 11, and 250 + 11 wraps back to 5.
      out.push_back(static_cast<std::uint8_t>(row[i] - predicted));
    }
    previous = row;
    filter = (filter + 1) % 5;
  }
}

}  // namespace

// The default covers grey and palette, whose one channel is the index.
int png_channels(int colour_type) {
  switch (colour_type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

std::vector<std::uint8_t> png_chunk(const char* type, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out;
  out.reserve(data.size() + 12);
  put32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers type and data but not the length, hence the skip of 4 bytes.
  put32(out, crc32(out.data() + 4, data.size() + 4));
  return out;
}

std::vector<std::uint8_t> with_chunk_after_header(std::vector<std::uint8_t> png, const std::vector<std::uint8_t>& chunk) {
  // Signature 8, chunk framing 12 and IHDR data 13 put the insertion at byte 33; a shorter input
  // is not allowed.
  const std::size_t after_ihdr = 8 + 12 + 13;
  png.insert(png.begin() + static_cast<std::ptrdiff_t>(after_ihdr), chunk.begin(), chunk.end());
  return png;
}

std::vector<std::uint8_t> write_png(const PngSpec& s) {
  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto add = [&out](const char* type, const std::vector<std::uint8_t>& data) {
    const auto chunk = png_chunk(type, data);
    out.insert(out.end(), chunk.begin(), chunk.end());
  };
  std::vector<std::uint8_t> ihdr;
  put32(ihdr, s.width);
  put32(ihdr, s.height);
  ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(s.depth), static_cast<std::uint8_t>(s.colour_type), 0, 0,
                           static_cast<std::uint8_t>(s.interlaced ? 1 : 0)});
  add("IHDR", ihdr);
  if (!s.palette.empty()) {
    std::vector<std::uint8_t> plte;
    for (const auto& c : s.palette) plte.insert(plte.end(), c.begin(), c.end());
    add("PLTE", plte);
  }
  // Set palette_alpha or trns, not both, as each writes its own tRNS chunk.
  if (!s.palette_alpha.empty()) add("tRNS", s.palette_alpha);
  if (s.trns) {
    std::vector<std::uint8_t> trns;
    for (int c = 0; c < (s.colour_type == 0 ? 1 : 3); ++c) {
      // Key samples take two bytes even at depths below 16.
      trns.push_back(static_cast<std::uint8_t>((*s.trns)[c] >> 8));
      trns.push_back(static_cast<std::uint8_t>((*s.trns)[c]));
    }
    add("tRNS", trns);
  }
  std::vector<std::uint8_t> raw;
  if (s.interlaced) {
    static constexpr std::uint32_t x0[] = {0, 4, 0, 2, 0, 1, 0}, y0[] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr std::uint32_t dx[] = {8, 8, 4, 4, 2, 2, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
    // The seven Adam7 passes, appended in order; each restarts the filter cycle.
    for (int p = 0; p < 7; ++p) add_pass(s, x0[p], y0[p], dx[p], dy[p], raw);
  } else {
    add_pass(s, 0, 0, 1, 1, raw);
  }
  add("IDAT", zlib_stored(raw));
  add("IEND", {});
  return out;
}

}  // namespace quorvantel::test
