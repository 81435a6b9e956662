/*
 * Turns pixel buffers of several layouts into tightly packed, premultiplied R,G,B,A, and works out
 * the size a page is rendered at. Both straight-alpha paths go through premultiply_channel, so
 * they round alike; the 32-bit word path only reorders bytes, since its colours are premultiplied
 * already. The functions keep no state, and the converters refuse unusable dimensions before they
 * touch a pixel.
 */
#include "modules/shell_preview/pixels.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "util/saturate.hpp"

namespace quorvantel::modules::shell_preview {

std::uint8_t premultiply_channel(std::uint8_t channel, std::uint8_t alpha) {
  // For example, channel 200 with alpha 128 gives about 100.4, stored as 100.
  const float scaled = static_cast<float>(channel) * (static_cast<float>(alpha) / 255.0f);
  return static_cast<std::uint8_t>(std::clamp(std::round(scaled), 0.0f, 255.0f));
}

void premultiply_rgba(std::span<std::uint8_t> rgba) {
  // The bound i + 3 leaves an incomplete pixel at the end untouched and makes an empty span a
  // no-op.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const std::uint8_t a = rgba[i + 3];
    if (a == 255) continue;
    for (std::size_t c = 0; c < 3; ++c) rgba[i + c] = premultiply_channel(rgba[i + c], a);
  }
}

bool sampled_alpha_present(std::span<const std::uint8_t> pixels) {
  // The step comes from the byte length but counts pixels: 100x100 is 40000 bytes, so the step is
  // 625 and 16 of the 10000 pixels are read. Below 128 bytes every pixel is read.
  const std::size_t step = std::max<std::size_t>(pixels.size() / 64, 1);
  const std::size_t count = pixels.size() / 4;
  for (std::size_t i = 0; i < count; i += step) {
    if (pixels[i * 4 + 3] != 0) return true;
  }
  return false;
}

std::optional<ShellPreviewImage> bgra_bitmap_to_preview(std::vector<std::uint8_t> bgra, std::uint32_t width,
                                                        std::uint32_t height) {
  const std::uint64_t pixels = std::uint64_t{width} * height;
  // The limit is tested before pixels * 4 is computed, so that product cannot wrap and match a
  // small buffer.
  if (pixels == 0 || pixels > std::numeric_limits<std::size_t>::max() / 4 || bgra.size() != pixels * 4) return std::nullopt;
  const bool has_alpha = sampled_alpha_present(bgra);
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    const std::uint8_t a = has_alpha ? bgra[i + 3] : 255;
    // Blue and red are saved first because the swap happens in place.
    const std::uint8_t b = bgra[i], r = bgra[i + 2];
    bgra[i] = premultiply_channel(r, a);
    bgra[i + 1] = premultiply_channel(bgra[i + 1], a);
    bgra[i + 2] = premultiply_channel(b, a);
    bgra[i + 3] = a;
  }
  return ShellPreviewImage{std::move(bgra), width, height};
}

std::optional<ShellPreviewImage> argb32_words_to_preview(const std::uint8_t* data, std::size_t stride,
                                                         std::uint32_t width, std::uint32_t height) {
  if (data == nullptr || width == 0 || height == 0 || stride < std::size_t{width} * 4) return std::nullopt;
  ShellPreviewImage out{std::vector<std::uint8_t>(std::size_t{width} * height * 4), width, height};
  std::uint8_t* to = out.rgba.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = data + y * stride;
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t word;
      // memcpy avoids an unaligned 32-bit read, and the shifts work on the word's value, so byte
      // order does not matter: 0x80402010 becomes 40 20 10 80 in hex.
      std::memcpy(&word, row + std::size_t{x} * 4, 4);
      *to++ = static_cast<std::uint8_t>(word >> 16);
      *to++ = static_cast<std::uint8_t>(word >> 8);
      *to++ = static_cast<std::uint8_t>(word);
      *to++ = static_cast<std::uint8_t>(word >> 24);
    }
  }
  return out;
}

namespace {

using util::pixel_side;

}  // namespace

std::optional<RenderSize> choose_render_size(double page_width, double page_height, std::uint32_t target) {
  // The negated comparisons also catch NaN, for which a plain `<= 0.0` would be false.
  if (!(page_width > 0.0) || !(page_height > 0.0) || !std::isfinite(page_width) || !std::isfinite(page_height)) {
    return std::nullopt;
  }
  RenderSize size;
  size.width_given = page_width >= page_height;
  // A 612x792 page with target 256 is higher than wide, so the height is 256 and the width comes
  // from 612 * 256 / 792, about 197.8.
  if (target == 0) {
    size.width = pixel_side(page_width);
    size.height = pixel_side(page_height);
  } else if (size.width_given) {
    size.width = target;
    size.height = pixel_side(page_height * target / page_width);
  } else {
    size.height = target;
    size.width = pixel_side(page_width * target / page_height);
  }
  return size;
}

}  // namespace quorvantel::modules::shell_preview
