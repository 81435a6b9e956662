/*
 * Turns each PNG kind into a repeatable picture and computes the pixels a decoder should return
 * for it. A PngCase from the table is expanded into a PngSpec, which can be written to a file, and
 * the same spec's raw samples are converted to RGBA as the reference. The reference never looks at
 * encoded bytes, so interlacing has no effect on it. Nothing here is random: a case gives the same
 * picture on each run.
 */
#include "support/png_decode_cases.hpp"

#include <algorithm>
#include <cmath>

namespace quorvantel::test {

namespace {

// Hashes position and channel with wrapping unsigned arithmetic, so the value depends on nothing
// else.
std::uint32_t noise(std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  std::uint32_t h = x * 374761393u + y * 668265263u + c * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Below 16 bits the division is exact, as 1, 3, 15 and 255 all divide 255: at depth 2, sample 2
// gives 2 * 255 / 3 = 170. At 16 bits, 257 maps 65535 to 255 and the result is rounded.
std::uint8_t to_8(std::uint16_t v, int depth) {
  if (depth == 16) return static_cast<std::uint8_t>(std::lround(v / 257.0));
  return static_cast<std::uint8_t>(v * 255 / ((1 << depth) - 1));
}

}  // namespace

// Yields 52 cases: 20 grey, 8 RGB, 16 palette, 4 grey with alpha and 4 RGBA.
std::vector<PngCase> all_png_cases() {
  struct Type {
    int colour_type;
    std::vector<int> depths;
    bool trns_allowed;
  };
  const Type types[] = {{0, {1, 2, 4, 8, 16}, true}, {2, {8, 16}, true}, {3, {1, 2, 4, 8}, true},
                        {4, {8, 16}, false},         {6, {8, 16}, false}};
  std::vector<PngCase> out;
  for (const Type& t : types) {
    for (int depth : t.depths) {
      for (bool interlaced : {false, true}) {
        out.push_back({t.colour_type, depth, interlaced, false});
        if (t.trns_allowed) out.push_back({t.colour_type, depth, interlaced, true});
      }
    }
  }
  return out;
}

std::string png_case_name(const PngCase& c) {
  // Indexed by colour type; 1 and 5 are not PNG types and only fill the gaps.
  static const char* names[] = {"grey", "", "rgb", "palette", "grey_alpha", "", "rgba"};
  return std::string(names[c.colour_type]) + "_" + std::to_string(c.depth) + (c.interlaced ? "_interlaced" : "") +
         (c.trns ? "_trns" : "");
}

PngSpec png_case_spec(const PngCase& c) {
  PngSpec s;
  s.colour_type = c.colour_type;
  s.depth = c.depth;
  s.interlaced = c.interlaced;
  s.width = 37;
  s.height = 29;
  const int channels = png_channels(c.colour_type);
  const std::uint32_t levels = 1u << c.depth;
  s.samples.resize(std::size_t{s.width} * s.height * channels);
  for (std::uint32_t y = 0; y < s.height; ++y) {
    for (std::uint32_t x = 0; x < s.width; ++x) {
      for (int ch = 0; ch < channels; ++ch) {
        // A gradient under the noise keeps the picture from being pure noise to look at.
        const std::uint32_t v = noise(x, y, ch) % levels / 2 + (x + y * 2) * levels / (2 * (s.width + 2 * s.height));
        s.samples[(std::size_t{y} * s.width + x) * channels + ch] = static_cast<std::uint16_t>(std::min(v, levels - 1));
      }
    }
  }
  if (c.colour_type == 3) {
    // One colour for each value a sample can take, so no index runs past the palette.
    for (std::uint32_t i = 0; i < levels; ++i) {
      s.palette.push_back({static_cast<std::uint8_t>(noise(i, 0, 9)), static_cast<std::uint8_t>(noise(i, 1, 9)),
                           static_cast<std::uint8_t>(noise(i, 2, 9))});
    }
    if (c.trns) {
      // Fewer entries than colours: the rest are opaque.
      for (std::uint32_t i = 0; i < (levels + 1) / 2; ++i) s.palette_alpha.push_back(static_cast<std::uint8_t>(i * 97));
    }
  } else if (c.trns) {
    // The key is copied from the pixel at column 5, row 3, so it is a value of this picture, then
    // stamped on every pixel whose x + y is a multiple of 7.
    std::array<std::uint16_t, 3> key{};
    for (int ch = 0; ch < channels; ++ch) key[static_cast<std::size_t>(ch)] = s.samples[(3 * s.width + 5) * channels + ch];
    s.trns = key;
    for (std::uint32_t y = 0; y < s.height; ++y) {
      for (std::uint32_t x = 0; x < s.width; ++x) {
        if ((x + y) % 7 != 0) continue;
        for (int ch = 0; ch < channels; ++ch) {
          s.samples[(std::size_t{y} * s.width + x) * channels + ch] = key[static_cast<std::size_t>(ch)];
        }
      }
    }
  }
  return s;
}

modules::augment::convert::image::Image png_expected_pixels(const PngSpec& s) {
  modules::augment::convert::image::Image out;
  out.width = s.width;
  out.height = s.height;
  out.rgba.resize(out.pixel_count() * 4);
  const int channels = png_channels(s.colour_type);
  for (std::size_t i = 0; i < out.pixel_count(); ++i) {
    const std::uint16_t* v = s.samples.data() + i * channels;
    std::uint8_t* p = out.rgba.data() + i * 4;
    switch (s.colour_type) {
      case 0:
      case 4:
        p[0] = p[1] = p[2] = to_8(v[0], s.depth);
        p[3] = s.colour_type == 4 ? to_8(v[1], s.depth) : 255;
        // The key is compared before scaling, since different 16-bit samples can share an 8-bit
        // value: 256 and 257 both become 1.
        if (s.trns && v[0] == (*s.trns)[0]) p[3] = 0;
        break;
      case 3:
        p[0] = s.palette[v[0]][0], p[1] = s.palette[v[0]][1], p[2] = s.palette[v[0]][2];
        // Indices past the end of the alpha list are opaque.
        p[3] = v[0] < s.palette_alpha.size() ? s.palette_alpha[v[0]] : 255;
        break;
      default:
        for (int ch = 0; ch < 3; ++ch) p[ch] = to_8(v[ch], s.depth);
        p[3] = s.colour_type == 6 ? to_8(v[3], s.depth) : 255;
        if (s.trns && v[0] == (*s.trns)[0] && v[1] == (*s.trns)[1] && v[2] == (*s.trns)[2]) p[3] = 0;
    }
  }
  return out;
}

}  // namespace quorvantel::test
