#pragma once
// A PNG writer of the tests' own, independent of libpng: any colour type and bit depth,
// Adam7 interlacing done here, every filter type used in turn, deflate in stored blocks.
// It lets the decoder tests say exactly which pixels a file holds, on every target.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorvantel::test {

struct PngSpec {
  int colour_type = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  int depth = 8;        // 1, 2, 4, 8 or 16 as the colour type allows
  bool interlaced = false;
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint16_t> samples;  // width * height * channels, row by row (palette: indices)
  std::vector<std::array<std::uint8_t, 3>> palette;
  std::vector<std::uint8_t> palette_alpha;           // tRNS of a palette file
  std::optional<std::array<std::uint16_t, 3>> trns;  // tRNS of a grey ([0]) or RGB file
};

int png_channels(int colour_type);

std::vector<std::uint8_t> write_png(const PngSpec& spec);

// A chunk of `type` with `data`, as it would stand in a file (length, type, data, CRC).
std::vector<std::uint8_t> png_chunk(const char* type, const std::vector<std::uint8_t>& data);

// The file with `chunk` inserted right after its IHDR.
std::vector<std::uint8_t> with_chunk_after_header(std::vector<std::uint8_t> png, const std::vector<std::uint8_t>& chunk);

}  // namespace quorvantel::test
