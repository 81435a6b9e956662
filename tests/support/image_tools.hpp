#pragma once
// Helpers for image tests: a scratch folder, running the referee tools (ImageMagick,
// webpinfo, exiftool), and made-up pictures with known pixels.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "modules/augment/convert/image/image.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel::test {

namespace img = modules::augment::convert::image;

// A test's own folder, naming files in it as text paths.
class ScratchDir : public testing::TempDir {
 public:
  std::string file(const std::string& name) const { return (path() / name).string(); }
};

struct CommandResult {
  int status = -1;
  std::string output;  // stdout and stderr together
};

// Runs a shell command line.
CommandResult run_command(const std::string& command);

// True when `tool` is on PATH (the tests that need it skip otherwise).
bool has_tool(const std::string& tool);

// Single-quotes a path for the shell.
std::string quoted(const std::string& text);

// Decodes standard padded Base64 (the inverse of the data URLs under test).
std::vector<std::uint8_t> base64_decode(std::string_view text);

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_bytes(const std::string& path);

// A smooth, asymmetric picture (gradients and a few edges); with_alpha varies alpha too.
img::Image pattern(std::uint32_t width, std::uint32_t height, bool with_alpha = false);

// A picture of one colour.
img::Image solid(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                 std::uint8_t a = 255);

// Peak signal-to-noise ratio over the RGB channels of two same-sized pictures (infinity
// when equal).
double psnr(const img::Image& a, const img::Image& b);

// ImageMagick's own reading of a file, as RGBA, through a PNG we decode.
img::Image magick_decode(const std::string& path, const std::string& extra_args = "");

// ImageMagick's PSNR between two files, by `compare -metric PSNR` (inf when identical).
double magick_psnr(const std::string& a, const std::string& b);

}  // namespace quorvantel::test
