/*
 * Builds small PNG files in memory that carry chosen text entries, as cached thumbnails do. The
 * project's encoder makes a plain picture, then the text chunks are assembled by hand and spliced
 * in, each with its own checksum.
 */
#pragma once
// Cached-thumbnail files for the tests: a PNG with the freedesktop tEXt chunks.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "modules/augment/convert/image/encode.hpp"

namespace quorvantel::modules::shell_preview::fixtures {

// Bitwise CRC-32 as PNG uses it, lowest bit first. The subtraction gives a mask of all ones when
// the low bit is set and zero otherwise, so the polynomial is applied without a branch.
inline std::uint32_t png_crc(const std::uint8_t* data, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The PNG of a solid picture with the given tEXt chunks inserted after its header chunk.
inline std::vector<std::uint8_t> png_with_texts(std::uint32_t w, std::uint32_t h,
                                                const std::vector<std::pair<std::string, std::string>>& texts) {
  namespace img = augment::convert::image;
  img::Image picture;
  picture.width = w;
  picture.height = h;
  picture.rgba.assign(std::size_t{w} * h * 4, 0);
  for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
    // Red 200 at full alpha survives premultiplying unchanged, so tests can look for it after
    // decoding.
    picture.rgba[i] = 200;
    picture.rgba[i + 3] = 255;
  }
  auto png = img::encode_png(picture).value();
  std::vector<std::uint8_t> chunks;
  for (const auto& [key, value] : texts) {
    // The type is part of the body because the checksum covers type and data but not the length.
    std::vector<std::uint8_t> body{'t', 'E', 'X', 't'};
    body.insert(body.end(), key.begin(), key.end());
    // A zero byte separates key from text.
    body.push_back(0);
    body.insert(body.end(), value.begin(), value.end());
    // The length leaves out the 4 type bytes: Thumb::MTime with 1700000000 gives 12 + 1 + 10 = 23.
    const auto length = static_cast<std::uint32_t>(body.size() - 4);
    // PNG stores its numbers with the highest byte first.
    for (int s = 24; s >= 0; s -= 8) chunks.push_back(static_cast<std::uint8_t>(length >> s));
    chunks.insert(chunks.end(), body.begin(), body.end());
    const std::uint32_t crc = png_crc(body.data(), body.size());
    for (int s = 24; s >= 0; s -= 8) chunks.push_back(static_cast<std::uint8_t>(crc >> s));
  }
  // IHDR must stay the first chunk. Its 25 bytes are length 4, type 4, data 13 and checksum 4, so
  // the new chunks go in at offset 33.
  png.insert(png.begin() + 8 + 25, chunks.begin(), chunks.end());  // signature, then IHDR (25 bytes)
  return png;
}

}  // namespace quorvantel::modules::shell_preview::fixtures
