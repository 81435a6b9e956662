/*
 * Turns raw pixel bytes into straight RGBA images and resizes them. Both factories check the
 * buffer against the stated size before reading a pixel and return a failure on a mismatch. The
 * ARGB32 one also undoes the premultiplication and drops row padding, giving the tightly packed
 * layout that scaled() reads. scaled() itself checks nothing and relies on a well-formed image.
 */
#include "shell/image.hpp"

#include <algorithm>
#include <cstring>

namespace quorvantel::shell {

Result<Image> Image::from_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  if (width == 0 || height == 0) return failure("an image needs a width and a height");
  // Widened before multiplying: in 32 bits 65536 x 65536 wraps to 0, and an empty buffer would
  // pass.
  if (rgba.size() != std::uint64_t{width} * height * 4) return failure("the image's pixels do not match its size");
  return Image{width, height, {rgba.begin(), rgba.end()}};
}

Result<Image> Image::from_premultiplied_argb32(std::span<const std::uint8_t> data, std::uint32_t width,
                                               std::uint32_t height, std::uint32_t stride) {
  if (width == 0 || height == 0) return failure("an image needs a width and a height");
  // The last row needs no padding: width 3, height 2 and stride 16 need 16 + 12 = 28 bytes, not
  // 32.
  if (stride < std::uint64_t{width} * 4 || data.size() < std::uint64_t{stride} * (height - 1) + std::uint64_t{width} * 4)
    return failure("the image's pixels do not match its size");
  Image out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t p = 0;
      // Copied with memcpy because the row may not be aligned for a 32-bit read. Shifting the
      // native-endian value then finds alpha on top on either byte order.
      std::memcpy(&p, data.data() + std::size_t{y} * stride + std::size_t{x} * 4, 4);
      const std::uint32_t a = p >> 24;
      std::uint8_t* d = out.rgba.data() + (std::size_t{y} * width + x) * 4;
      // Must come before straight(), which divides by alpha.
      if (a == 0) {
        d[0] = d[1] = d[2] = d[3] = 0;
        continue;
      }
      auto straight = [a](std::uint32_t c) {
        // Adding a / 2 rounds to nearest: c = 64 at a = 128 gives 16384 / 128 = 128. The cap
        // handles a colour above its alpha, which would otherwise wrap in the byte.
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
      };
      d[0] = straight((p >> 16) & 0xff);
      d[1] = straight((p >> 8) & 0xff);
      d[2] = straight(p & 0xff);
      d[3] = static_cast<std::uint8_t>(a);
    }
  }
  return out;
}

Image scaled(const Image& image, std::uint32_t width, std::uint32_t height) {
  if (image.width == width && image.height == height) return image;
  Image out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  const double sx = static_cast<double>(image.width) / width;
  const double sy = static_cast<double>(image.height) / height;
  for (std::uint32_t ty = 0; ty < height; ++ty) {
    const double y0 = ty * sy, y1 = y0 + sy;
    for (std::uint32_t tx = 0; tx < width; ++tx) {
      const double x0 = tx * sx, x1 = x0 + sx;
      double sum[4] = {0, 0, 0, 0};
      double area = 0;
      // Every source pixel the target covers, weighted by the part covered (at least the nearest one).
      const auto ya = static_cast<std::uint32_t>(y0);
      // Adding 0.999999 rounds up but ignores tiny floating-point excess. Going from 48 rows to
      // 32, target row 1 spans 1.5 to 3.0 and reads source rows 1 and 2 with weights 0.5 and 1.
      const auto yb = std::min(image.height, std::max(ya + 1, static_cast<std::uint32_t>(y1 + 0.999999)));
      const auto xa = static_cast<std::uint32_t>(x0);
      const auto xb = std::min(image.width, std::max(xa + 1, static_cast<std::uint32_t>(x1 + 0.999999)));
      for (std::uint32_t y = ya; y < yb; ++y) {
        const double wy = std::max(0.0, std::min<double>(y + 1, y1) - std::max<double>(y, y0));
        for (std::uint32_t x = xa; x < xb; ++x) {
          const double w = wy * std::max(0.0, std::min<double>(x + 1, x1) - std::max<double>(x, x0));
          const std::uint8_t* s = image.rgba.data() + (std::size_t{y} * image.width + x) * 4;
          // Colour counts by its alpha: an opaque red and a transparent black pixel merged into
          // one stay pure red, with alpha 128.
          const double a = s[3] * w;
          sum[0] += s[0] * a;
          sum[1] += s[1] * a;
          sum[2] += s[2] * a;
          sum[3] += a;
          area += w;
        }
      }
      std::uint8_t* d = out.rgba.data() + (std::size_t{ty} * width + tx) * 4;
      // Nothing visible was covered: the pixel keeps the zeros the vector began with, and the
      // divisions by zero below are avoided.
      if (sum[3] <= 0 || area <= 0) continue;
      for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(std::clamp(sum[c] / sum[3] + 0.5, 0.0, 255.0));
      d[3] = static_cast<std::uint8_t>(std::clamp(sum[3] / area + 0.5, 0.0, 255.0));
    }
  }
  return out;
}

}  // namespace quorvantel::shell
