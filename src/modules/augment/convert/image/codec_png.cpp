// PNG through libpng's simplified API: it expands palettes, grey and 16-bit samples to
// 8-bit RGBA for us and reports its errors as text.
#include <png.h>

#include <cstring>

#include "modules/augment/convert/image/codecs.hpp"

namespace quorvantel::modules::augment::convert::image::codec {

namespace {

struct PngImage {
  png_image image{};
  PngImage() {
    image.version = PNG_IMAGE_VERSION;
  }
  ~PngImage() { png_image_free(&image); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

std::string png_message(const png_image& image) {
  return image.message[0] != '\0' ? std::string(image.message) : std::string("PNG codec failed");
}

}  // namespace

ImageResult<Decoded> decode_png(std::span<const std::uint8_t> bytes) {
  PngImage png;
  if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size())) {
    return std::unexpected(png_message(png.image));
  }
  auto out = make_image(png.image.width, png.image.height);
  if (!out) return std::unexpected(out.error());
  out->grey = (png.image.format & PNG_FORMAT_FLAG_COLOR) == 0;
  png.image.format = PNG_FORMAT_RGBA;
  if (!png_image_finish_read(&png.image, nullptr, out->rgba.data(), 0, nullptr)) {
    return std::unexpected(png_message(png.image));
  }
  return whole(std::move(*out));
}

ImageResult<Bytes> encode_png(const Image& image) {
  PngImage png;
  png.image.width = image.width;
  png.image.height = image.height;
  // Opaque pictures need no alpha channel; grey ones need one sample.
  const bool alpha = image.has_transparency();
  const int channels = (image.grey ? 1 : 3) + (alpha ? 1 : 0);
  png.image.format = image.grey ? (alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY) : (alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB);
  Bytes packed;
  const std::uint8_t* pixels = image.rgba.data();
  if (channels != 4) {
    packed.resize(image.pixel_count() * static_cast<std::size_t>(channels));
    std::uint8_t* d = packed.data();
    for (std::size_t i = 0, n = image.pixel_count(); i < n; ++i) {
      const std::uint8_t* s = pixels + i * 4;
      if (image.grey) {
        *d++ = s[1];
      } else {
        *d++ = s[0];
        *d++ = s[1];
        *d++ = s[2];
      }
      if (alpha) *d++ = s[3];
    }
    pixels = packed.data();
  }
  // The worst-case bound lets libpng encode once instead of sizing the output first.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png.image);
  Bytes out(size);
  if (!png_image_write_to_memory(&png.image, out.data(), &size, 0, pixels, 0, nullptr)) {
    return std::unexpected(png_message(png.image));
  }
  out.resize(size);
  return out;
}

}  // namespace quorvantel::modules::augment::convert::image::codec
