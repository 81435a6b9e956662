#pragma once
// Encoding a picture into file bytes, entirely in memory.

#include <cstdint>
#include <span>
#include <vector>

#include "modules/augment/convert/image/image.hpp"

namespace quorvantel::modules::augment::convert::image {

using Bytes = std::vector<std::uint8_t>;

ImageResult<Bytes> encode_png(const Image& image);
// Quality 0 acts as 1 and anything above 100 as 100; alpha is dropped. With keep_grey a
// grey picture is written with one channel.
ImageResult<Bytes> encode_jpeg(const Image& image, int quality, bool keep_grey = false);
// Lossless: the pixels come back exactly, colours under full transparency included.
ImageResult<Bytes> encode_webp(const Image& image);
// One frame; more than 256 colours are reduced by the quantiser.
ImageResult<Bytes> encode_gif(const Image& image);
ImageResult<Bytes> encode_bmp(const Image& image);

// A PNG file written again from its own samples, at its own depth, colour type and
// interlacing, with only the chunks that say how to show them (palette, transparency, colour
// space and profile): the pixels stay exactly, and no text, time or EXIF chunk is kept.
ImageResult<Bytes> rewrite_png(std::span<const std::uint8_t> png_file);

}  // namespace quorvantel::modules::augment::convert::image
