/*
 * Forwards each public encoding call to the codec function behind it, so callers need only
 * encode.hpp and not the per-format declarations.
 */
#include "modules/augment/convert/image/encode.hpp"

#include "modules/augment/convert/image/codecs.hpp"

namespace quorvantel::modules::augment::convert::image {

ImageResult<Bytes> encode_png(const Image& image) { return codec::encode_png(image); }
ImageResult<Bytes> encode_jpeg(const Image& image, int quality, bool keep_grey) {
  return codec::encode_jpeg(image, quality, keep_grey);
}
// The public name does not mention it, but WebP output goes through the lossless encoder, which is
// why no quality is taken.
ImageResult<Bytes> encode_webp(const Image& image) { return codec::encode_webp_lossless(image); }
ImageResult<Bytes> encode_gif(const Image& image) { return codec::encode_gif(image); }
ImageResult<Bytes> encode_bmp(const Image& image) { return codec::encode_bmp(image); }
ImageResult<Bytes> rewrite_png(std::span<const std::uint8_t> png_file) { return codec::rewrite_png(png_file); }

}  // namespace quorvantel::modules::augment::convert::image
