/*
 * Makes pictures whose pixels follow from arithmetic and measures how far a converted picture
 * strays from them. psnr compares decoded pixels in memory, while magick_psnr has ImageMagick
 * compare two files and parses what it prints. The ImageMagick calls are shell command lines, so
 * file paths go through quoted first. A size mismatch or failed command is recorded without ending
 * the test, and a fallback value comes back.
 */
#include "support/image_tools.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "modules/augment/convert/image/decode.hpp"
#include "util/base64.hpp"

namespace quorvantel::test {

// Inside single quotes only the quote itself is special to the shell, so each one closes the
// string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

img::Image pattern(std::uint32_t width, std::uint32_t height, bool with_alpha) {
  img::Image out;
  out.width = width;
  out.height = height;
  out.rgba.resize(out.pixel_count() * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = out.rgba.data() + (std::size_t{y} * width + x) * 4;
      const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
      p[0] = static_cast<std::uint8_t>(255 * fx);
      p[1] = static_cast<std::uint8_t>(127.5 + 127.5 * std::sin(fx * 9 + fy * 4));
      p[2] = static_cast<std::uint8_t>(255 * fy);
      // A dark block in the top-left quarter makes every flip and turn visible.
      if (x < width / 4 && y < height / 3) p[0] = p[1] = p[2] = 20;
      // Alpha falls from 255 at the left edge to just above 51 at the right, so no pixel is fully
      // transparent.
      p[3] = with_alpha ? static_cast<std::uint8_t>(255 * (1 - fx * 0.8)) : 255;
    }
  }
  return out;
}

img::Image solid(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                 std::uint8_t a) {
  img::Image out;
  out.width = width;
  out.height = height;
  for (std::size_t i = 0; i < out.pixel_count(); ++i) out.rgba.insert(out.rgba.end(), {r, g, b, a});
  return out;
}

double psnr(const img::Image& a, const img::Image& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  // The checks above let the test run on, so unequal buffers must leave here before the loop reads
  // past the shorter one.
  if (a.rgba.size() != b.rgba.size()) return 0;
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i) {
    if (i % 4 == 3) continue;
    const double d = static_cast<double>(a.rgba[i]) - b.rgba[i];
    sum += d * d;
    ++n;
  }
  // Without this, equal pictures would divide by zero below. If every channel is off by 1, the
  // mean is 1 and the result 10 * log10(65025), about 48.1 dB.
  if (sum == 0) return std::numeric_limits<double>::infinity();
  return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

img::Image magick_decode(const std::string& path, const std::string& extra_args) {
  const std::string out = path + ".magick.png";
  // extra_args stays unquoted so that it can carry several options; PNG32 writes an alpha channel
  // even for an opaque picture.
  const auto r = run_command("convert " + quoted(path) + " " + extra_args + " -depth 8 PNG32:" + quoted(out));
  EXPECT_EQ(r.status, 0) << r.output;
  auto decoded = img::decode_file(out);
  EXPECT_TRUE(decoded.has_value()) << (decoded ? "" : decoded.error());
  return decoded ? std::move(decoded->image) : img::Image{};
}

double magick_psnr(const std::string& a, const std::string& b) {
  // compare prints the PSNR on stderr and exits 1 when the pictures differ at all.
  const auto r = run_command("compare -metric PSNR " + quoted(a) + " " + quoted(b) + " null:");
  if (r.output.find("inf") != std::string::npos) return std::numeric_limits<double>::infinity();
  try {
    // stod reads the leading number and ignores what follows; with no number it throws, which
    // becomes a test failure.
    return std::stod(r.output);
  } catch (...) {
    ADD_FAILURE() << "compare said: " << r.output;
    return 0;
  }
}

}  // namespace quorvantel::test

namespace quorvantel::test {

std::vector<std::uint8_t> base64_decode(std::string_view text) { return util::base64_decode(text); }

}  // namespace quorvantel::test
