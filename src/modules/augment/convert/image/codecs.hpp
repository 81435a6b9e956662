#pragma once
// The per-format decoders and encoders behind decode.hpp and encode.hpp.

#include <cstdint>
#include <span>
#include <vector>

#include "modules/augment/convert/image/decode.hpp"

namespace quorvantel::modules::augment::convert::image::codec {

using Bytes = std::vector<std::uint8_t>;

ImageResult<Decoded> decode_png(std::span<const std::uint8_t> bytes);
ImageResult<Decoded> decode_jpeg(std::span<const std::uint8_t> bytes, const DecodeOptions& options);
ImageResult<Decoded> decode_gif(std::span<const std::uint8_t> bytes);
ImageResult<Decoded> decode_webp(std::span<const std::uint8_t> bytes);
ImageResult<Decoded> decode_bmp(std::span<const std::uint8_t> bytes);

// The upright size a decode would report, read from the headers alone.
ImageResult<Size> jpeg_upright_size(std::span<const std::uint8_t> bytes);
ImageResult<Size> png_size(std::span<const std::uint8_t> bytes);
ImageResult<Size> webp_upright_size(std::span<const std::uint8_t> bytes);

ImageResult<Bytes> encode_png(const Image& image);
ImageResult<Bytes> rewrite_png(std::span<const std::uint8_t> bytes);
// quality 1..100; alpha is dropped; grey pictures are written as one channel when keep_grey.
ImageResult<Bytes> encode_jpeg(const Image& image, int quality, bool keep_grey);
ImageResult<Bytes> encode_webp_lossless(const Image& image);
ImageResult<Bytes> encode_gif(const Image& image);
ImageResult<Bytes> encode_bmp(const Image& image);

// A decoded still picture whose full size is its own size.
inline Decoded whole(Image image, bool animated = false) {
  Decoded out;
  out.full_width = image.width;
  out.full_height = image.height;
  out.image = std::move(image);
  out.animated = animated;
  return out;
}

}  // namespace quorvantel::modules::augment::convert::image::codec
