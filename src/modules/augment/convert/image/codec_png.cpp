// PNG through libpng's ordinary reading API. Its simplified API misreads 16-bit interlaced
// files, so every transform to 8-bit RGBA is asked for here by name. libpng reports errors
// by longjmp: the functions that set the jump construct nothing that needs unwinding.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "modules/augment/convert/image/codecs.hpp"

namespace quorvantel::modules::augment::convert::image::codec {

namespace {

struct Failure {
  char message[200] = {};
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message != nullptr ? message : "");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}  // damaged ancillary chunks are skipped quietly

struct Source {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
  auto* src = static_cast<Source*>(png_get_io_ptr(png));
  if (length > src->bytes.size() - src->at) png_error(png, "PNG file is truncated");
  std::memcpy(out, src->bytes.data() + src->at, length);
  src->at += length;
}

// libpng's structures for one read or one write; `png` is null when they could not be made.
template <bool Write>
struct Handles {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Failure failure;
  Handles() {
    png = Write ? png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_error, on_warning)
                : png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, on_error, on_warning);
    if (png != nullptr) info = png_create_info_struct(png);
  }
  ~Handles() {
    png_infopp info_ptr = info != nullptr ? &info : nullptr;
    if constexpr (Write) png_destroy_write_struct(&png, info_ptr);
    else png_destroy_read_struct(&png, info_ptr, nullptr);
  }
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;
  std::string error() const {
    return failure.message[0] != '\0' ? std::string(failure.message) : std::string("PNG codec failed");
  }
};

struct Reader : Handles<false> {
  Source source;
};

struct Header {
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
};

// Reads up to the first image data, asking for 8-bit RGBA rows when `to_rgba`, else for the
// file's own samples (interlacing undone either way).
bool read_header(Reader& r, bool to_rgba, Header& h) {
  if (setjmp(png_jmpbuf(r.png)) != 0) return false;
  png_set_read_fn(r.png, &r.source, read_from_memory);
  png_read_info(r.png, r.info);
  png_get_IHDR(r.png, r.info, &h.width, &h.height, &h.depth, &h.colour, &h.interlace, nullptr, nullptr);
  if (to_rgba) {
    if (h.colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
    if (h.colour == PNG_COLOR_TYPE_GRAY && h.depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(r.png);
    if (h.depth == 16) png_set_scale_16(r.png);
    if ((h.colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(r.png);
    png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);  // only where there is no alpha yet
  }
  png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  return true;
}

bool read_rows(Reader& r, png_bytepp rows) {
  if (setjmp(png_jmpbuf(r.png)) != 0) return false;
  png_read_image(r.png, rows);
  return true;
}

// An animation control chunk ahead of the image data: the file is an animated PNG, of which
// libpng reads only the default picture.
bool has_animation_chunk(std::span<const std::uint8_t> bytes) {
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const std::uint32_t length = (std::uint32_t{bytes[at]} << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
    const auto* type = bytes.data() + at + 4;
    if (std::memcmp(type, "IDAT", 4) == 0) return false;
    if (std::memcmp(type, "acTL", 4) == 0) return true;
    if (length > bytes.size() - at - 8) return false;
    at += std::size_t{length} + 12;
  }
  return false;
}

// The whole picture, rows packed one after another (see read_header for their layout).
ImageResult<Header> read_picture(Reader& r, std::span<const std::uint8_t> bytes, bool to_rgba, Bytes& samples) {
  if (r.png == nullptr || r.info == nullptr) return std::unexpected(std::string("PNG reader could not be made"));
  r.source.bytes = bytes;
  Header h;
  if (!read_header(r, to_rgba, h)) return std::unexpected(r.error());
  if (auto ok = check_decoded_size(h.width, h.height); !ok) return std::unexpected(ok.error());
  const std::size_t stride = png_get_rowbytes(r.png, r.info);
  if (to_rgba && stride != std::size_t{h.width} * 4) {
    return std::unexpected(std::string("PNG rows did not come out as 8-bit RGBA"));
  }
  samples.assign(stride * h.height, 0);
  std::vector<png_bytep> rows(h.height);
  for (std::uint32_t y = 0; y < h.height; ++y) rows[y] = samples.data() + stride * y;
  if (!read_rows(r, rows.data())) return std::unexpected(r.error());
  return h;
}

}  // namespace

ImageResult<Decoded> decode_png(std::span<const std::uint8_t> bytes) {
  Reader r;
  Image out;
  auto h = read_picture(r, bytes, true, out.rgba);
  if (!h) return std::unexpected(h.error());
  out.width = h->width;
  out.height = h->height;
  out.grey = (h->colour & PNG_COLOR_MASK_COLOR) == 0;
  return whole(std::move(out), has_animation_chunk(bytes));
}

ImageResult<Size> png_size(std::span<const std::uint8_t> bytes) {
  Reader r;
  if (r.png == nullptr || r.info == nullptr) return std::unexpected(std::string("PNG reader could not be made"));
  r.source.bytes = bytes;
  Header h;
  if (!read_header(r, false, h)) return std::unexpected(r.error());
  return Size{h.width, h.height};
}

namespace {

struct Writer : Handles<true> {
  Bytes out;
};

void write_to_vector(png_structp png, png_bytep data, png_size_t length) {
  auto* w = static_cast<Writer*>(png_get_io_ptr(png));
  w->out.insert(w->out.end(), data, data + length);
}

void flush_nothing(png_structp) {}

// Copies the chunks that say how the samples are to be shown (palette, transparency,
// colour space); everything else the reader saw is left behind.
void copy_rendering_chunks(png_structp in, png_infop in_info, png_structp out, png_infop out_info) {
  png_colorp palette = nullptr;
  int palette_size = 0;
  if (png_get_PLTE(in, in_info, &palette, &palette_size) != 0) png_set_PLTE(out, out_info, palette, palette_size);
  png_bytep trans_alpha = nullptr;
  int trans_count = 0;
  png_color_16p trans_colour = nullptr;
  if (png_get_tRNS(in, in_info, &trans_alpha, &trans_count, &trans_colour) != 0) {
    png_set_tRNS(out, out_info, trans_alpha, trans_count, trans_colour);
  }
  int intent = 0;
  if (png_get_sRGB(in, in_info, &intent) != 0) png_set_sRGB(out, out_info, intent);
  png_fixed_point gamma = 0;
  if (png_get_gAMA_fixed(in, in_info, &gamma) != 0) png_set_gAMA_fixed(out, out_info, gamma);
  png_fixed_point wx, wy, rx, ry, gx, gy, bx, by;
  if (png_get_cHRM_fixed(in, in_info, &wx, &wy, &rx, &ry, &gx, &gy, &bx, &by) != 0) {
    png_set_cHRM_fixed(out, out_info, wx, wy, rx, ry, gx, gy, bx, by);
  }
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profile_length = 0;
  if (png_get_iCCP(in, in_info, &name, &compression, &profile, &profile_length) != 0) {
    png_set_iCCP(out, out_info, name, compression, profile, profile_length);
  }
  png_color_8p significant = nullptr;
  if (png_get_sBIT(in, in_info, &significant) != 0) png_set_sBIT(out, out_info, significant);
}

bool write_all(Reader& r, const Header& h, png_bytepp rows, Writer& w) {
  if (setjmp(png_jmpbuf(w.png)) != 0) return false;
  png_set_write_fn(w.png, &w, write_to_vector, flush_nothing);
  png_set_benign_errors(w.png, 1);  // a colour chunk libpng frowns on is written as it was read
  png_set_IHDR(w.png, w.info, h.width, h.height, h.depth, h.colour, h.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  copy_rendering_chunks(r.png, r.info, w.png, w.info);
  png_write_info(w.png, w.info);
  png_set_interlace_handling(w.png);
  png_write_image(w.png, rows);
  png_write_end(w.png, nullptr);
  return true;
}

}  // namespace

ImageResult<Bytes> rewrite_png(std::span<const std::uint8_t> bytes) {
  Reader r;
  Bytes samples;
  auto h = read_picture(r, bytes, false, samples);
  if (!h) return std::unexpected(h.error());
  const std::size_t stride = samples.size() / h->height;
  std::vector<png_bytep> rows(h->height);
  for (std::uint32_t y = 0; y < h->height; ++y) rows[y] = samples.data() + stride * y;
  Writer w;
  if (w.png == nullptr || w.info == nullptr) return std::unexpected(std::string("PNG writer could not be made"));
  if (!write_all(r, *h, rows.data(), w)) return std::unexpected(w.error());
  return std::move(w.out);
}

namespace {

struct PngImage {
  png_image image{};
  PngImage() { image.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&image); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

}  // namespace

// Writing 8-bit pictures through the simplified API is sound; only its reading is not.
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
    return std::unexpected(png.image.message[0] != '\0' ? std::string(png.image.message)
                                                        : std::string("PNG codec failed"));
  }
  out.resize(size);
  return out;
}

}  // namespace quorvantel::modules::augment::convert::image::codec
