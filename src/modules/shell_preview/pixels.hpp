#pragma once
// Pixel work shared by the platform sources: the system hands out B,G,R,A bitmaps (some
// with an alpha channel that is really unused), straight RGBA from decoders, or premultiplied
// 32-bit words; previews are premultiplied R,G,B,A.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "modules/shell_preview/shell_preview.hpp"

namespace quorvantel::modules::shell_preview {

// round(channel * alpha / 255) in single precision, half away from zero, within 0..255.
std::uint8_t premultiply_channel(std::uint8_t channel, std::uint8_t alpha);

// Straight R,G,B,A to premultiplied, in place.
void premultiply_rgba(std::span<std::uint8_t> rgba);

// Whether any of the sampled pixels (indexes 0, k, 2k, ... with k = byte length / 64, at least
// 1; about 16 pixels) has a non-zero alpha byte. Only those few pixels are read.
bool sampled_alpha_present(std::span<const std::uint8_t> pixels);

// A 32-bit B,G,R,A bitmap as a preview: when no sampled pixel has alpha, the bitmap has no
// alpha channel and becomes opaque; then B,G,R,A becomes premultiplied R,G,B,A. None when the
// size is 0 or the buffer does not hold width x height pixels.
std::optional<ShellPreviewImage> bgra_bitmap_to_preview(std::vector<std::uint8_t> bgra, std::uint32_t width,
                                                        std::uint32_t height);

// Premultiplied 32-bit words with alpha in the top byte and red, green, blue below it (in the
// machine's byte order), rows `stride` bytes apart, as a preview.
std::optional<ShellPreviewImage> argb32_words_to_preview(const std::uint8_t* data, std::size_t stride,
                                                         std::uint32_t width, std::uint32_t height);

// The size a page is rendered at: its longer side becomes `target` (the width when the page
// is at least as wide as high) and the other side keeps the page's proportions, at least 1.
// A target of 0 keeps the page's own size. None for a page without a positive size.
struct RenderSize {
  bool width_given = true;  // the target fixes the width (else the height)
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
std::optional<RenderSize> choose_render_size(double page_width, double page_height, std::uint32_t target);

}  // namespace quorvantel::modules::shell_preview
