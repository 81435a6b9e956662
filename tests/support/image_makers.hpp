#pragma once
// GIF and BMP files of chosen kinds with known pixels, made by the tests themselves (GIF
// through giflib's encoder, BMP byte by byte), for the decoder and strip tables.

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "modules/augment/convert/image/image.hpp"

namespace quorvantel::test {

using Colours = std::vector<std::array<std::uint8_t, 3>>;

// n made-up colours, different for each seed.
Colours some_colours(int n, int seed);

struct GifCase {
  const char* name;
  int screen_w, screen_h;
  int left, top, width, height;  // the one frame on the logical screen
  Colours global, local;         // either may be empty (not both)
  int transparent;               // index, or -1
  bool interlaced;
};

inline void PrintTo(const GifCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::uint8_t> make_gif(const GifCase& c);
// The screen as a decoder must give it: the frame's colours, transparent elsewhere.
modules::augment::convert::image::Image gif_expected(const GifCase& c);

struct BmpCase {
  const char* name;
  int header;  // 12 (OS/2), 40, 108 (V4)
  int bits;
  std::uint32_t compression;           // 0 plain, 3 bit fields
  std::array<std::uint32_t, 4> masks;  // r, g, b, a for bit fields (a only in a V4 header)
  bool top_down;
};

inline void PrintTo(const BmpCase& c, std::ostream* os) { *os << c.name; }

inline constexpr std::array<std::uint32_t, 4> kNoMasks{0, 0, 0, 0};

// A 19 x 11 bitmap; compression_field is what the header says (to make refused kinds).
std::vector<std::uint8_t> make_bmp(const BmpCase& c, std::uint32_t compression_field);
std::vector<std::uint8_t> make_bmp(const BmpCase& c);
modules::augment::convert::image::Image bmp_expected(const BmpCase& c);

}  // namespace quorvantel::test
