// JPEG through libjpeg-turbo. Its errors arrive through error_exit, which longjmps back to
// the function that set the jump: those functions construct nothing after setjmp that
// would need unwinding.
#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "modules/augment/convert/image/codecs.hpp"
#include "modules/augment/convert/image/orientation.hpp"

namespace quorvantel::modules::augment::convert::image::codec {

namespace {

// Decodes JPEG bytes to upright RGBA, or reads just their upright size, and encodes RGBA or grey
// samples to JPEG. read_jpeg and encode_jpeg build the libjpeg state, hook up the error manager
// and then call run_decompress or run_compress, each of which sets its own jump. A codec error
// formats its text into the manager and jumps back there, and the caller returns that text.
// Decoding may shrink the picture while reading, as far as the caller's wanted size allows, but
// the full size reported is the unshrunk one.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void on_error(j_common_ptr cinfo) {
  // cinfo->err points at pub, and the cast back is valid because pub is the first member of
  // ErrorManager.
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void on_message(j_common_ptr, int) {}  // warnings are not errors; stay quiet

void init_errors(ErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = on_error;
  err.pub.emit_message = on_message;
  err.message[0] = '\0';
}

// Largest reduction (1/8, 1/4, 1/2) whose output still covers the wanted size.
unsigned scale_denominator(std::uint32_t width, std::uint32_t height, std::uint32_t want_w, std::uint32_t want_h) {
  if (want_w == 0 || want_h == 0) return 1;
  // Tried from the strongest reduction down: 4000x3000 with 900x600 wanted gives 500x375 at 8,
  // which is too small, then 1000x750 at 4, which covers it, so 4 is returned.
  for (unsigned denom : {8u, 4u, 2u}) {
    // Rounds up, as libjpeg does for its output size: 1001 at 8 gives 126.
    const std::uint64_t w = (std::uint64_t{width} + denom - 1) / denom;
    const std::uint64_t h = (std::uint64_t{height} + denom - 1) / denom;
    if (w >= want_w && h >= want_h) return denom;
  }
  return 1;
}

// Adobe CMYK JPEGs store inverted ink values; this gives the usual approximation.
void cmyk_to_rgba(const std::uint8_t* cmyk, std::uint8_t* rgba, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    // With inverted inks 255 means no ink, so black dims a sample as a product: 200 with k 128
    // gives 100. Each pixel is read and written at the same offsets, which is what lets
    // run_decompress pass one buffer for both.
    const unsigned k = cmyk[i * 4 + 3];
    rgba[i * 4 + 0] = static_cast<std::uint8_t>(cmyk[i * 4 + 0] * k / 255);
    rgba[i * 4 + 1] = static_cast<std::uint8_t>(cmyk[i * 4 + 1] * k / 255);
    rgba[i * 4 + 2] = static_cast<std::uint8_t>(cmyk[i * 4 + 2] * k / 255);
    rgba[i * 4 + 3] = 255;
  }
}

struct Decompress {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  ~Decompress() { jpeg_destroy_decompress(&cinfo); }
};

int orientation_of(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    // APP1 also carries other data such as XMP, so the Exif prefix is checked; it stays in the
    // span handed to exif_orientation.
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
      return exif_orientation({m->data, m->data_length});
    }
  }
  return 1;
}

// Everything that may longjmp lives here; `out` and `d` are constructed by the caller. With
// header_only, only the upright full size is filled in.
bool run_decompress(Decompress& d, std::span<const std::uint8_t> bytes, const DecodeOptions& options, Decoded& out,
                    std::string& error, int& orientation, bool header_only = false) {
  if (setjmp(d.err.jump) != 0) {
    error = d.err.message[0] != '\0' ? d.err.message : "JPEG codec failed";
    return false;
  }
  jpeg_create_decompress(&d.cinfo);
  jpeg_mem_src(&d.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  // libjpeg drops APP1 markers unless told before jpeg_read_header to keep them, and
  // orientation_of would then find none.
  jpeg_save_markers(&d.cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&d.cinfo, TRUE);
  if (auto ok = check_decoded_size(d.cinfo.image_width, d.cinfo.image_height); !ok) {
    error = ok.error();
    return false;
  }
  orientation = orientation_of(d.cinfo);
  const bool swap = orientation_swaps_axes(orientation);
  out.full_width = swap ? d.cinfo.image_height : d.cinfo.image_width;
  out.full_height = swap ? d.cinfo.image_width : d.cinfo.image_height;
  if (header_only) return true;
  // min_size is asked in upright terms, while libjpeg scales in stored ones, so the answer's sides
  // are swapped back when the orientation swaps the axes.
  const Size want = options.min_size ? options.min_size({out.full_width, out.full_height}) : Size{};
  const std::uint32_t want_w = swap ? want.height : want.width;
  const std::uint32_t want_h = swap ? want.width : want.height;
  d.cinfo.scale_num = 1;
  d.cinfo.scale_denom = scale_denominator(d.cinfo.image_width, d.cinfo.image_height, want_w, want_h);
  // libjpeg turns YCCK into CMYK but neither into RGB, so both come out as CMYK and are converted
  // after the last row.
  const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
  out.image.grey = d.cinfo.jpeg_color_space == JCS_GRAYSCALE;
  d.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  // Scale and output colour space must be set between the header and this call, which fixes
  // output_width and output_height.
  jpeg_start_decompress(&d.cinfo);
  out.image.width = d.cinfo.output_width;
  out.image.height = d.cinfo.output_height;
  out.image.rgba.resize(out.image.pixel_count() * 4);
  const std::size_t stride = std::size_t{out.image.width} * 4;
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    JSAMPROW row = out.image.rgba.data() + stride * d.cinfo.output_scanline;
    jpeg_read_scanlines(&d.cinfo, &row, 1);
  }
  jpeg_finish_decompress(&d.cinfo);
  if (cmyk) {
    // CMYK rows were written 4 bytes per pixel in place; convert them in place too.
    cmyk_to_rgba(out.image.rgba.data(), out.image.rgba.data(), out.image.pixel_count());
  }
  return true;
}

struct Compress {
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  ~Compress() {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
};

bool run_compress(Compress& c, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, bool grey,
                  int quality, std::string& error) {
  if (setjmp(c.err.jump) != 0) {
    error = c.err.message[0] != '\0' ? c.err.message : "JPEG codec failed";
    return false;
  }
  jpeg_create_compress(&c.cinfo);
  jpeg_mem_dest(&c.cinfo, &c.buffer, &c.size);
  c.cinfo.image_width = width;
  c.cinfo.image_height = height;
  c.cinfo.input_components = grey ? 1 : 4;
  c.cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_RGBX;  // the X byte (alpha) is ignored
  // The defaults depend on in_color_space and reset the quantisation tables, so the colour space
  // is set before this and the quality after.
  jpeg_set_defaults(&c.cinfo);
  jpeg_set_quality(&c.cinfo, quality, TRUE);
  jpeg_start_compress(&c.cinfo, TRUE);
  const std::size_t stride = std::size_t{width} * (grey ? 1 : 4);
  while (c.cinfo.next_scanline < c.cinfo.image_height) {
    JSAMPROW row = const_cast<std::uint8_t*>(pixels + stride * c.cinfo.next_scanline);
    jpeg_write_scanlines(&c.cinfo, &row, 1);
  }
  jpeg_finish_compress(&c.cinfo);
  return true;
}

}  // namespace

namespace {

ImageResult<Decoded> read_jpeg(std::span<const std::uint8_t> bytes, const DecodeOptions& options, bool header_only) {
  Decompress d;
  init_errors(d.err);
  // Must be in place before run_decompress creates the codec, since creation itself can report an
  // error. d, out and error live here, outside the function that sets the jump, so they are still
  // valid after it.
  d.cinfo.err = &d.err.pub;
  Decoded out;
  std::string error;
  int orientation = 1;
  if (!run_decompress(d, bytes, options, out, error, orientation, header_only)) return std::unexpected(error);
  if (!header_only) apply_orientation(out.image, orientation);
  return out;
}

}  // namespace

ImageResult<Decoded> decode_jpeg(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
  return read_jpeg(bytes, options, false);
}

ImageResult<Size> jpeg_upright_size(std::span<const std::uint8_t> bytes) {
  auto header = read_jpeg(bytes, {}, true);
  if (!header) return std::unexpected(header.error());
  return Size{header->full_width, header->full_height};
}

ImageResult<Bytes> encode_jpeg(const Image& image, int quality, bool keep_grey) {
  const bool grey = keep_grey && image.grey;
  Bytes grey_pixels;
  if (grey) {
    grey_pixels.resize(image.pixel_count());
    // The green sample is taken as the grey value.
    for (std::size_t i = 0; i < grey_pixels.size(); ++i) grey_pixels[i] = image.rgba[i * 4 + 1];
  }
  Compress c;
  init_errors(c.err);
  c.cinfo.err = &c.err.pub;
  std::string error;
  // Quality is forced into 1 to 100, so 0 becomes 1 and 150 becomes 100.
  if (!run_compress(c, grey ? grey_pixels.data() : image.rgba.data(), image.width, image.height, grey,
                    std::clamp(quality, 1, 100), error)) {
    return std::unexpected(error);
  }
  return Bytes(c.buffer, c.buffer + c.size);
}

}  // namespace quorvantel::modules::augment::convert::image::codec
