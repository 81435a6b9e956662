// BMP is simple enough to read and write ourselves: uncompressed and bit-field bitmaps with
// 1 to 32 bits per pixel, either row order; run-length compressed files are refused.
#include <bit>
#include <fmt/format.h>

#include "modules/augment/convert/image/codecs.hpp"

namespace quorvantel::modules::augment::convert::image::codec {

namespace {

constexpr std::uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;

// Little-endian reads from the file. u16 and u32 check nothing, so has() must have covered the
// range first; it subtracts rather than adds, so a huge `n` cannot wrap around.
struct In {
  std::span<const std::uint8_t> d;
  bool has(std::size_t at, std::size_t n) const { return at <= d.size() && n <= d.size() - at; }
  std::uint32_t u16(std::size_t at) const { return d[at] | (d[at + 1] << 8); }
  std::uint32_t u32(std::size_t at) const { return u16(at) | (u16(at + 2) << 16); }
};

// One colour's bits within a pixel value, scaled to 0..255. For mask 0x03E0 shift is 5 and max 31,
// so level 16 gives (16 * 255 + 15) / 31 = 132. The mask is taken to be one unbroken run of bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;
  explicit Channel(std::uint32_t m = 0) : mask(m) {
    // A zero mask has no lowest set bit: countr_zero would give 32, too far to shift. It leaves
    // max at 0, which is why get() returns before dividing.
    if (m != 0) {
      shift = std::countr_zero(m);
      max = m >> shift;
    }
  }
  std::uint8_t get(std::uint32_t v, std::uint8_t absent) const {
    if (mask == 0) return absent;
    // Rounded, so 5- and 6-bit levels spread over 0..255 as evenly as the referees do.
    return static_cast<std::uint8_t>((std::uint64_t{(v & mask) >> shift} * 255u + max / 2) / max);
  }
};

// Appends the low 16 bits, low byte first, whatever the machine's byte order.
void put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

}  // namespace

// Reads the headers, then masks or palette, then the rows into top-down RGBA. Ranges are checked
// before each stage, which lets the pixel loop index the input without further tests.
ImageResult<Decoded> decode_bmp(std::span<const std::uint8_t> bytes) {
  const In in{bytes};
  if (!in.has(0, 18) || bytes[0] != 'B' || bytes[1] != 'M') return std::unexpected(std::string("not a BMP file"));
  const std::size_t pixels_at = in.u32(10);
  const std::uint32_t header = in.u32(14);
  // Covers the fixed offsets read below: the 12-byte header ends at 26, a 40-byte one at 54,
  // beyond the last field at 46..49.
  if (!in.has(14, header) || (header != 12 && header < 40)) return std::unexpected(std::string("BMP header is damaged"));
  std::int64_t width = 0, height = 0;
  std::uint32_t bits = 0, compression = kRgb, colours_used = 0;
  std::size_t palette_at = 14 + header, palette_entry = 4;
  if (header == 12) {
    width = in.u16(18);
    height = static_cast<std::int16_t>(in.u16(20));
    bits = in.u16(24);
    palette_entry = 3;
  } else {
    width = static_cast<std::int32_t>(in.u32(18));
    height = static_cast<std::int32_t>(in.u32(22));
    bits = in.u16(28);
    compression = in.u32(30);
    colours_used = in.u32(46);
  }
  const bool top_down = height < 0;
  // The value is held in 64 bits, so even the lowest 32-bit height can be negated.
  if (top_down) height = -height;
  if (width <= 0) return std::unexpected(fmt::format("invalid image size {}x{}", width, height));
  if (auto ok = check_decoded_size(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)); !ok) {
    return std::unexpected(ok.error());
  }
  Channel r, g, b, a;
  if (compression == kBitFields || compression == kAlphaBitFields) {
    // Headers of 52 bytes and up hold the masks at offset 54; after a shorter one they follow
    // directly, which for 40 bytes is also 54. A fourth mask, alpha, is read from 56 bytes on or
    // with kAlphaBitFields.
    const std::size_t masks_at = header >= 52 ? 54 : 14 + header;
    const std::size_t n = compression == kAlphaBitFields || header >= 56 ? 4 : 3;
    if (!in.has(masks_at, n * 4)) return std::unexpected(std::string("BMP bit fields are missing"));
    r = Channel(in.u32(masks_at));
    g = Channel(in.u32(masks_at + 4));
    b = Channel(in.u32(masks_at + 8));
    if (n == 4) a = Channel(in.u32(masks_at + 12));
    if (header < 52) palette_at += n * 4;
    if (bits != 16 && bits != 32) return std::unexpected(std::string("BMP bit fields need 16 or 32 bits per pixel"));
  } else if (compression == 1 || compression == 2) {
    return std::unexpected(std::string("run-length compressed BMP files are not supported"));
  } else if (compression == 4 || compression == 5) {
    return std::unexpected(std::string("BMP files holding JPEG or PNG data are not supported"));
  } else if (compression != kRgb) {
    return std::unexpected(fmt::format("BMP compression {} is not supported", compression));
  } else if (bits == 16) {
    // Plain 16-bit pixels are 5-5-5 with the top bit ignored; `a` keeps its zero mask, so they
    // come out opaque.
    r = Channel(0x7C00);
    g = Channel(0x03E0);
    b = Channel(0x001F);
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return std::unexpected(fmt::format("BMP with {} bits per pixel is not supported", bits));
  }
  std::vector<std::array<std::uint8_t, 3>> palette;
  if (bits <= 8) {
    // Zero means the full table, 16 entries for 4 bits. The loop stops quietly where the file
    // ends, so the palette can be shorter than the indices reach.
    const std::size_t count = colours_used != 0 ? std::min<std::size_t>(colours_used, 256) : std::size_t{1} << bits;
    for (std::size_t i = 0; i < count && in.has(palette_at + i * palette_entry, 3); ++i) {
      const std::size_t at = palette_at + i * palette_entry;
      palette.push_back({bytes[at + 2], bytes[at + 1], bytes[at]});
    }
    if (palette.empty()) return std::unexpected(std::string("BMP palette is missing"));
  }
  const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 15 bytes, and (120 + 31) / 32 *
  // 4 = 16.
  const std::size_t stride = (w * bits + 31) / 32 * 4;
  if (!in.has(pixels_at, stride * h)) return std::unexpected(std::string("BMP pixel data is truncated"));
  auto made = make_image(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
  if (!made) return std::unexpected(made.error());
  Image& img = *made;
  for (std::size_t y = 0; y < h; ++y) {
    // Rows are stored bottom-up unless the height was negative, so output row 0 then comes from
    // stored row h - 1.
    const std::uint8_t* row = bytes.data() + pixels_at + stride * (top_down ? y : h - 1 - y);
    std::uint8_t* out = img.rgba.data() + y * w * 4;
    for (std::size_t x = 0; x < w; ++x, out += 4) {
      if (bits <= 8) {
        const std::size_t bit = x * bits;
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0.
        const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // An index past the end of a short palette takes its last entry.
        const auto& c = palette[std::min<std::size_t>(index, palette.size() - 1)];
        out[0] = c[0], out[1] = c[1], out[2] = c[2], out[3] = 255;
      } else if (bits == 24 || (bits == 32 && compression == kRgb)) {
        // The fourth byte of a plain 32-bit pixel is ignored, so the result is opaque.
        const std::uint8_t* p = row + x * (bits / 8);
        out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = 255;
      } else {
        const std::uint32_t v = bits == 16 ? in.u16(static_cast<std::size_t>(row - bytes.data()) + x * 2)
                                           : in.u32(static_cast<std::size_t>(row - bytes.data()) + x * 4);
        out[0] = r.get(v, 0), out[1] = g.get(v, 0), out[2] = b.get(v, 0), out[3] = a.get(v, 255);
      }
    }
  }
  return whole(std::move(img));
}

// Writes 54 bytes of headers for a 24-bit file or 122 with alpha, then the rows, last one first.
// The sizes go out before the pixels, so the sums here must match what is appended below.
ImageResult<Bytes> encode_bmp(const Image& image) {
  if (image.width > 0x7FFFFFFF || image.height > 0x7FFFFFFF) return std::unexpected(std::string("image too large for BMP"));
  // Transparent pictures keep their alpha in a 32-bit bit-field bitmap; others are 24-bit.
  const bool alpha = image.has_transparency();
  const std::uint32_t header = alpha ? 108 : 40;
  const std::size_t w = image.width, h = image.height;
  const std::size_t stride = alpha ? w * 4 : (w * 3 + 3) / 4 * 4;
  const std::uint64_t data_size = std::uint64_t{stride} * h;
  const std::uint64_t file_size = 14 + header + data_size;
  // The file's size field has 32 bits; the sum is kept in 64 so it can be compared before it is
  // narrowed.
  if (file_size > 0xFFFFFFFFu) return std::unexpected(std::string("image too large for BMP"));
  Bytes out;
  out.reserve(static_cast<std::size_t>(file_size));
  out.push_back('B');
  out.push_back('M');
  put32(out, static_cast<std::uint32_t>(file_size));
  put32(out, 0);
  put32(out, 14 + header);
  put32(out, header);
  put32(out, image.width);
  put32(out, image.height);  // positive: bottom-up rows
  put16(out, 1);
  put16(out, alpha ? 32 : 24);
  put32(out, alpha ? kBitFields : kRgb);
  put32(out, static_cast<std::uint32_t>(data_size));
  put32(out, 2835);  // 72 dpi
  put32(out, 2835);
  put32(out, 0);
  put32(out, 0);
  // These 68 bytes take the header from 40 to 108. Pixels go out as blue, green, red, alpha, which
  // read little-endian is 0xAARRGGBB, hence the masks.
  if (alpha) {
    put32(out, 0x00FF0000);
    put32(out, 0x0000FF00);
    put32(out, 0x000000FF);
    put32(out, 0xFF000000);
    put32(out, 0x73524742);  // 'sRGB'
    out.insert(out.end(), 36 + 12, 0);  // endpoints and gamma, unused for sRGB
  }
  for (std::size_t y = h; y-- > 0;) {
    const std::uint8_t* p = image.rgba.data() + y * w * 4;
    const std::size_t start = out.size();
    for (std::size_t x = 0; x < w; ++x, p += 4) {
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
      if (alpha) out.push_back(p[3]);
    }
    // Fills the row up to the stride: 5 pixels at 24 bits get one zero byte, while 32-bit rows
    // already fit.
    out.resize(start + stride, 0);
  }
  return out;
}

}  // namespace quorvantel::modules::augment::convert::image::codec
