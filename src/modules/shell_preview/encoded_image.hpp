#pragma once
// Pictures the system hands over as encoded bytes (a rendered page, a cached thumbnail):
// the format is recognised from the content, since no file name comes with them.

#include <cstdint>
#include <optional>
#include <span>

#include "modules/augment/convert/image/decode.hpp"
#include "modules/shell_preview/shell_preview.hpp"

namespace quorvantel::modules::shell_preview {

// The format whose signature the bytes begin with (PNG, BMP, JPEG, GIF, WebP).
std::optional<augment::convert::image::SourceFormat> sniff_image_format(std::span<const std::uint8_t> bytes);

// Decodes the bytes (first frame, upright) into a premultiplied preview; the error is the
// decoder's text, or a text saying the format is not recognised.
augment::convert::image::ImageResult<ShellPreviewImage> decode_encoded_preview(std::span<const std::uint8_t> bytes);

}  // namespace quorvantel::modules::shell_preview
