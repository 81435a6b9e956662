#pragma once
// The table of PNG kinds the decoder and strip tests walk: every colour type at every depth
// it allows, interlaced and not, with and without tRNS where the type allows one.

#include <ostream>
#include <string>
#include <vector>

#include "modules/augment/convert/image/image.hpp"
#include "support/png_writer.hpp"

namespace quorvantel::test {

struct PngCase {
  int colour_type;
  int depth;
  bool interlaced;
  bool trns;
};

std::vector<PngCase> all_png_cases();
std::string png_case_name(const PngCase& c);
inline void PrintTo(const PngCase& c, std::ostream* os) { *os << png_case_name(c); }

// A 37 x 29 picture of that kind: noisy samples over the whole range of the depth, so a
// misplaced pixel or a wrong scale shows; with tRNS, some pixels carry the transparent value.
PngSpec png_case_spec(const PngCase& c);

// What a decoder must give for the file, as 8-bit RGBA (16-bit samples rounded to 8 bits).
modules::augment::convert::image::Image png_expected_pixels(const PngSpec& spec);

}  // namespace quorvantel::test
