/*
 * Builds small GIF and BMP files in memory, together with the RGBA pixels a decoder should give
 * for them. For each format the maker and the expected image take the same case and compute their
 * pixels from one shared formula, index_at for GIF and value_at for BMP, so neither depends on
 * reading the file back. A change to a formula moves both sides together. Row order and padding
 * concern the makers alone, since the expected images are always filled by final position.
 */
#include "support/image_makers.hpp"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "modules/augment/convert/image/encode.hpp"
#include "support/image_tools.hpp"

namespace quorvantel::test {



// The casts wrap modulo 256. As 37 is odd, red differs for every i below 256, so a wrong palette
// index shows up as a wrong colour. With seed 8, entry 7 is {11, 170, 39}.
Colours some_colours(int n, int seed) {
  Colours out;
  for (int i = 0; i < n; ++i) {
    out.push_back({static_cast<std::uint8_t>(i * 37 + seed), static_cast<std::uint8_t>(255 - i * 11 - seed),
                   static_cast<std::uint8_t>((i * 73 + seed * 5) & 0xFF)});
  }
  return out;
}

namespace {

// Needs a non-empty map, local or global. With width 4 and 4 colours, row 0 gives 0 to 3 and (1,
// 1) gives (20 ^ 1) % 4 = 1.
int index_at(const GifCase& c, int x, int y) {
  const int n = static_cast<int>((c.local.empty() ? c.global : c.local).size());
  // The first row or rows use every index once, so the whole colour map shows.
  const int linear = y * c.width + x;
  return linear < n ? linear : ((x * 7 + y * 13) ^ (x * y)) % n;
}

// giflib takes a return value other than `len` as a failed write.
int write_to_vector(GifFileType* gif, const GifByteType* buf, int len) {
  auto* out = static_cast<img::Bytes*>(gif->UserData);
  out->insert(out->end(), buf, buf + len);
  return len;
}

}  // namespace

img::Bytes make_gif(const GifCase& c) {
  auto map_of = [](const Colours& colours) -> ColorMapObject* {
    if (colours.empty()) return nullptr;
    // giflib only makes maps whose size is a power of two, so 5 colours become 8 entries, the last
    // three black.
    int size = 2;
    while (size < static_cast<int>(colours.size())) size *= 2;
    std::vector<GifColorType> entries(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < colours.size(); ++i) entries[i] = {colours[i][0], colours[i][1], colours[i][2]};
    return GifMakeMapObject(size, entries.data());
  };
  img::Bytes out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, write_to_vector, &err);
  EXPECT_NE(gif, nullptr);
  ColorMapObject* global = map_of(c.global);
  ColorMapObject* local = map_of(c.local);
  // Must come before the screen descriptor, because that call writes the version signature.
  EGifSetGifVersion(gif, true);
  EXPECT_EQ(EGifPutScreenDesc(gif, c.screen_w, c.screen_h, 8, 0, global), GIF_OK);
  if (c.transparent >= 0) {
    const GifByteType gce[4] = {1, 0, 0, static_cast<GifByteType>(c.transparent)};
    EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce), GIF_OK);
  }
  EXPECT_EQ(EGifPutImageDesc(gif, c.left, c.top, c.width, c.height, c.interlaced, local), GIF_OK);
  std::vector<int> order;
  if (c.interlaced) {
    // giflib writes lines in the order given, so the four interlace passes are laid out here. A
    // height of 10 gives 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
      for (int y = start; y < c.height; y += step) order.push_back(y);
    }
  } else {
    for (int y = 0; y < c.height; ++y) order.push_back(y);
  }
  std::vector<GifByteType> row(static_cast<std::size_t>(c.width));
  for (int y : order) {
    for (int x = 0; x < c.width; ++x) row[static_cast<std::size_t>(x)] = static_cast<GifByteType>(index_at(c, x, y));
    EXPECT_EQ(EGifPutLine(gif, row.data(), c.width), GIF_OK);
  }
  // Closing writes the trailer, so `out` is complete only after this. giflib copied the two maps,
  // which leaves these to be freed here.
  EGifCloseFile(gif, &err);
  GifFreeMapObject(global);
  GifFreeMapObject(local);
  return out;
}

img::Image gif_expected(const GifCase& c) {
  img::Image out = solid(static_cast<std::uint32_t>(c.screen_w), static_cast<std::uint32_t>(c.screen_h), 0, 0, 0, 0);
  const Colours& map = c.local.empty() ? c.global : c.local;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const int i = index_at(c, x, y);
      // A transparent pixel keeps the zeros of the canvas, like the area outside the frame.
      if (i == c.transparent) continue;
      std::uint8_t* p = out.rgba.data() + (static_cast<std::size_t>(c.top + y) * c.screen_w + c.left + x) * 4;
      p[0] = map[static_cast<std::size_t>(i)][0], p[1] = map[static_cast<std::size_t>(i)][1];
      p[2] = map[static_cast<std::size_t>(i)][2], p[3] = 255;
    }
  }
  return out;
}


namespace {

constexpr std::uint32_t kW = 19, kH = 11;

std::uint32_t value_at(const BmpCase& c, std::uint32_t x, std::uint32_t y) {
  const std::uint32_t h = (x * 2654435761u) ^ (y * 40503u) ^ (x * y * 97u);
  if (c.bits <= 8) return h % (1u << c.bits);
  // 32 bits are handled apart because shifting 1u by 32 is undefined.
  return c.bits == 32 ? h * 2246822519u : h & ((1u << c.bits) - 1);
}

Colours bmp_palette(const BmpCase& c) { return some_colours(1 << std::min(c.bits, 8), c.bits); }

void le(img::Bytes& b, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

// c.compression decides the layout, while compression_field only fills the header, so a caller can
// make the two disagree.
img::Bytes make_bmp(const BmpCase& c, std::uint32_t compression_field) {
  // Rows are padded to four bytes: at 4 bits, 19 pixels take 76 bits and the stride is 12.
  const std::size_t stride = (std::size_t{kW} * c.bits + 31) / 32 * 4;
  img::Bytes info;
  if (c.header == 12) {
    le(info, 12, 4), le(info, kW, 2), le(info, kH, 2), le(info, 1, 2), le(info, static_cast<std::uint32_t>(c.bits), 2);
  } else {
    le(info, static_cast<std::uint32_t>(c.header), 4), le(info, kW, 4);
    // A negative height marks rows stored top to bottom.
    le(info, c.top_down ? static_cast<std::uint32_t>(-static_cast<std::int32_t>(kH)) : kH, 4);
    le(info, 1, 2), le(info, static_cast<std::uint32_t>(c.bits), 2), le(info, compression_field, 4);
    le(info, static_cast<std::uint32_t>(stride * kH), 4), le(info, 2835, 4), le(info, 2835, 4), le(info, 0, 4), le(info, 0, 4);
    if (c.header >= 108) {
      for (std::uint32_t m : c.masks) le(info, m, 4);
      le(info, 0x73524742, 4);
      info.resize(static_cast<std::size_t>(c.header), 0);
    } else if (c.compression == 3) {
      for (int i = 0; i < 3; ++i) le(info, c.masks[static_cast<std::size_t>(i)], 4);
    }
  }
  if (c.bits <= 8) {
    for (const auto& colour : bmp_palette(c)) {
      // Entries are stored blue, green, red, with a fourth byte except after the 12-byte header.
      info.insert(info.end(), {colour[2], colour[1], colour[0]});
      if (c.header != 12) info.push_back(0);
    }
  }
  img::Bytes out{'B', 'M'};
  le(out, static_cast<std::uint32_t>(14 + info.size() + stride * kH), 4), le(out, 0, 4);
  le(out, static_cast<std::uint32_t>(14 + info.size()), 4);
  out.insert(out.end(), info.begin(), info.end());
  for (std::uint32_t row = 0; row < kH; ++row) {
    const std::uint32_t y = c.top_down ? row : kH - 1 - row;
    img::Bytes line(stride, 0);
    for (std::uint32_t x = 0; x < kW; ++x) {
      const std::uint32_t v = value_at(c, x, y);
      const std::size_t bit = std::size_t{x} * c.bits;
      if (c.bits < 8) {
        // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
        line[bit / 8] |= static_cast<std::uint8_t>(v << (8 - c.bits - bit % 8));
      } else {
        for (int i = 0; i < c.bits / 8; ++i) line[bit / 8 + i] = static_cast<std::uint8_t>(v >> (8 * i));
      }
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

namespace {

std::uint8_t channel(std::uint32_t v, std::uint32_t mask) {
  // No mask for a channel means full value, which makes pixels without an alpha mask opaque.
  if (mask == 0) return 255;
  const int shift = std::countr_zero(mask);
  const std::uint32_t max = mask >> shift;
  return static_cast<std::uint8_t>(std::lround(((v & mask) >> shift) * 255.0 / max));
}

}  // namespace

img::Image bmp_expected(const BmpCase& c) {
  img::Image out = solid(kW, kH, 0, 0, 0, 255);
  const Colours palette = bmp_palette(c);
  std::array<std::uint32_t, 4> masks = c.masks;
  // Uncompressed files use these fixed masks whatever the case holds, with no alpha, so the top
  // byte of a 32-bit pixel is ignored.
  if (c.compression == 0 && c.bits == 16) masks = {0x7C00, 0x03E0, 0x001F, 0};
  if (c.compression == 0 && c.bits >= 24) masks = {0xFF0000, 0xFF00, 0xFF, 0};
  for (std::uint32_t y = 0; y < kH; ++y) {
    for (std::uint32_t x = 0; x < kW; ++x) {
      const std::uint32_t v = value_at(c, x, y);
      std::uint8_t* p = out.rgba.data() + (std::size_t{y} * kW + x) * 4;
      if (c.bits <= 8) {
        p[0] = palette[v][0], p[1] = palette[v][1], p[2] = palette[v][2];
      } else {
        for (int i = 0; i < 4; ++i) p[i] = channel(v, masks[static_cast<std::size_t>(i)]);
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> make_bmp(const BmpCase& c) { return make_bmp(c, c.compression); }

}  // namespace quorvantel::test
