/*
 * Reads the orientation tag out of a TIFF-structured block and rearranges an image's pixels to
 * match it. The parser walks one directory of entries and falls back to 1 as soon as something
 * does not fit. That value is also the one apply_orientation ignores, so the result can be passed
 * on unchecked. The turn fills a second buffer in parallel and replaces the image's buffer and
 * size only afterwards.
 */
#include "modules/augment/convert/image/orientation.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "modules/augment/convert/image/parallel.hpp"

namespace quorvantel::modules::augment::convert::image {

namespace {

struct TiffReader {
  std::span<const std::uint8_t> data;
  bool little = true;

  // Compares n with the bytes left instead of computing at + n, which could wrap for a huge
  // offset.
  bool has(std::size_t at, std::size_t n) const { return at <= data.size() && n <= data.size() - at; }
  // u16 and u32 do no bounds check, so callers must have confirmed the range with has() first.
  std::uint32_t u16(std::size_t at) const {
    return little ? data[at] | (data[at + 1] << 8) : (data[at] << 8) | data[at + 1];
  }
  std::uint32_t u32(std::size_t at) const {
    return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
  }
};

}  // namespace

int exif_orientation(std::span<const std::uint8_t> exif) {
  if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0) exif = exif.subspan(6);
  TiffReader r{exif};
  if (!r.has(0, 8)) return 1;
  if (exif[0] == 'I' && exif[1] == 'I') {
    r.little = true;
  } else if (exif[0] == 'M' && exif[1] == 'M') {
    r.little = false;
  } else {
    return 1;
  }
  if (r.u16(2) != 42) return 1;
  const std::size_t ifd = r.u32(4);
  if (!r.has(ifd, 2)) return 1;
  const std::size_t count = r.u16(ifd);
  for (std::size_t i = 0; i < count; ++i) {
    // Entries are 12 bytes each and follow the directory's 2-byte count, so with ifd = 8 the
    // second entry starts at 8 + 2 + 12 = 22.
    const std::size_t entry = ifd + 2 + i * 12;
    if (!r.has(entry, 12)) return 1;
    if (r.u16(entry) != 0x0112) continue;
    // SHORT, one value, stored in the first two bytes of the value field.
    if (r.u16(entry + 2) != 3 || r.u32(entry + 4) != 1) return 1;
    const int value = static_cast<int>(r.u16(entry + 8));
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

void apply_orientation(Image& image, int orientation) {
  if (orientation <= 1 || orientation > 8) return;
  const std::size_t w = image.width;
  const std::size_t h = image.height;
  const bool swap = orientation_swaps_axes(orientation);
  const std::size_t ow = swap ? h : w;
  const std::size_t oh = swap ? w : h;
  std::vector<std::uint8_t> out(image.rgba.size());
  const std::uint8_t* src = image.rgba.data();
  std::uint8_t* dst = out.data();
  // Turning reads the source across its rows, so a large photo is split over the cores.
  parallel_for_rows(oh, std::max<std::size_t>(1, (std::size_t{1} << 18) / std::max<std::size_t>(ow, 1)),
                    [&](std::size_t begin, std::size_t end) {
    for (std::size_t y = begin; y < end; ++y) {
      for (std::size_t x = 0; x < ow; ++x) {
        // Maps each output pixel back to its source. With orientation 6 on a 4x3 image, the output
        // is 3x4 and its pixel (0,0) comes from sx = 0, sy = 2, the bottom left corner: a quarter
        // turn clockwise.
        std::size_t sx = x, sy = y;
        switch (orientation) {
          case 2: sx = w - 1 - x; break;
          case 3: sx = w - 1 - x; sy = h - 1 - y; break;
          case 4: sy = h - 1 - y; break;
          case 5: sx = y; sy = x; break;
          case 6: sx = y; sy = h - 1 - x; break;
          case 7: sx = w - 1 - y; sy = h - 1 - x; break;
          case 8: sx = w - 1 - y; sy = x; break;
          default: break;
        }
        std::memcpy(dst + (y * ow + x) * 4, src + (sy * w + sx) * 4, 4);
      }
    }
  });
  image.rgba = std::move(out);
  image.width = static_cast<std::uint32_t>(ow);
  image.height = static_cast<std::uint32_t>(oh);
}

}  // namespace quorvantel::modules::augment::convert::image
