// GIF through giflib: the first frame is composed onto a transparent canvas of the logical
// screen's size; a second image descriptor only marks the file as animated.
#include <gif_lib.h>

#include <cstring>
#include <fmt/format.h>

#include "modules/augment/convert/image/codecs.hpp"
#include "modules/augment/convert/image/quantise.hpp"

namespace quorvantel::modules::augment::convert::image::codec {

namespace {

// Turns GIF bytes held in memory into an RGBA picture and writes a picture back as a single-frame
// GIF. Decoding walks the file record by record: a graphics control block gives the transparent
// index, the first image descriptor gives the rows, and the walk goes on to learn whether a second
// descriptor follows. Encoding reduces the picture to a palette first, because the colour table
// comes before the rows. giflib reaches memory through callbacks whose state hangs on the handle's
// UserData, so that state must outlive the handle.
std::string gif_error(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? std::string(text) : fmt::format("GIF codec error {}", code);
}

struct Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

int read_from_memory(GifFileType* gif, GifByteType* buf, int len) {
  auto* r = static_cast<Reader*>(gif->UserData);
  // The cap keeps at from passing the end, so the subtraction cannot wrap. With 10 bytes left and
  // 16 asked for, 10 are copied and returned; giflib takes the short count as a read failure.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(len), r->bytes.size() - r->at);
  if (n > 0) std::memcpy(buf, r->bytes.data() + r->at, n);
  r->at += n;
  return static_cast<int>(n);
}

struct GifIn {
  GifFileType* gif = nullptr;
  ~GifIn() {
    if (gif != nullptr) {
      int err = 0;
      DGifCloseFile(gif, &err);
    }
  }
};

// Reads one image's rows into `indices` (width * height), undoing interlacing.
bool read_rows(GifFileType* gif, int width, int height, bool interlaced, std::vector<GifByteType>& indices) {
  indices.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  if (!interlaced) {
    for (int y = 0; y < height; ++y) {
      if (DGifGetLine(gif, indices.data() + static_cast<std::size_t>(y) * width, width) != GIF_OK) return false;
    }
    return true;
  }
  // Interlaced rows arrive in four passes. For a height of 10 the file holds rows 0, 8, then 4,
  // then 2, 6, then 1, 3, 5, 7, 9; each is written at its final place, so indices ends up top to
  // bottom.
  static constexpr int start[] = {0, 4, 2, 1};
  static constexpr int step[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = start[pass]; y < height; y += step[pass]) {
      if (DGifGetLine(gif, indices.data() + static_cast<std::size_t>(y) * width, width) != GIF_OK) return false;
    }
  }
  return true;
}

}  // namespace

ImageResult<Decoded> decode_gif(std::span<const std::uint8_t> bytes) {
  Reader reader{bytes};
  GifIn in;
  int err = 0;
  in.gif = DGifOpen(&reader, read_from_memory, &err);
  if (in.gif == nullptr) return std::unexpected(gif_error(err));
  GifFileType* gif = in.gif;

  std::optional<Image> canvas;
  int transparent = -1;
  bool animated = false;
  while (true) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) {
      if (canvas) break;  // trailing damage after the first frame does not spoil it
      return std::unexpected(gif_error(gif->Error));
    }
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return std::unexpected(gif_error(gif->Error));
      // ext[0] is the block's length and its data starts at ext[1]: flags, two delay bytes, then
      // the transparent index. A later block before the first image replaces an earlier one, and
      // one without the flag resets the index to -1, which matches no pixel.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4 && !canvas) {
        transparent = (ext[1] & 1) != 0 ? ext[4] : -1;
      }
      // The remaining sub-blocks have to be read off before the next record type can be found;
      // giflib sets ext to null at the end of the chain.
      while (ext != nullptr) {
        if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return std::unexpected(gif_error(gif->Error));
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (canvas) {
      animated = true;
      break;
    }
    if (DGifGetImageDesc(gif) != GIF_OK) return std::unexpected(gif_error(gif->Error));
    const GifImageDesc& desc = gif->Image;
    const int screen_w = gif->SWidth > 0 ? gif->SWidth : desc.Width;
    const int screen_h = gif->SHeight > 0 ? gif->SHeight : desc.Height;
    auto made = make_image(static_cast<std::uint32_t>(std::max(screen_w, 0)), static_cast<std::uint32_t>(std::max(screen_h, 0)));
    if (!made) return std::unexpected(made.error());
    // The frame has its own size, which may be larger than the screen, and read_rows allocates by
    // it, so it is checked apart from the canvas.
    if (auto ok = check_decoded_size(static_cast<std::uint64_t>(std::max(desc.Width, 0)),
                                     static_cast<std::uint64_t>(std::max(desc.Height, 0)));
        !ok) {
      return std::unexpected(ok.error());
    }
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (map == nullptr) return std::unexpected(std::string("GIF image has no colour map"));
    std::vector<GifByteType> indices;
    if (!read_rows(gif, desc.Width, desc.Height, desc.Interlace, indices)) {
      return std::unexpected(gif_error(gif->Error));
    }
    Image& img = *made;
    for (int y = 0; y < desc.Height; ++y) {
      const int cy = desc.Top + y;
      if (cy < 0 || cy >= screen_h) continue;
      for (int x = 0; x < desc.Width; ++x) {
        // With a screen 100 wide, Left 90 and Width 20, x from 0 to 9 lands on columns 90 to 99
        // and the rest is skipped.
        const int cx = desc.Left + x;
        if (cx < 0 || cx >= screen_w) continue;
        const int index = indices[static_cast<std::size_t>(y) * desc.Width + x];
        // Skipped pixels keep the canvas's transparent value; an index beyond the colour table is
        // treated the same way.
        if (index == transparent || index >= map->ColorCount) continue;
        std::uint8_t* p = img.rgba.data() + (static_cast<std::size_t>(cy) * screen_w + cx) * 4;
        p[0] = map->Colors[index].Red;
        p[1] = map->Colors[index].Green;
        p[2] = map->Colors[index].Blue;
        p[3] = 255;
      }
    }
    canvas = std::move(img);
  }
  if (!canvas) return std::unexpected(std::string("GIF file holds no image"));
  return whole(std::move(*canvas), animated);
}

namespace {

int write_to_vector(GifFileType* gif, const GifByteType* buf, int len) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), buf, buf + len);
  return len;
}

}  // namespace

ImageResult<Bytes> encode_gif(const Image& image) {
  if (image.width > 0xFFFF || image.height > 0xFFFF) {
    return std::unexpected(fmt::format("GIF cannot hold {}x{} pixels (at most 65535 on a side)", image.width, image.height));
  }
  const Quantised q = quantise(image, 256);
  // The colour table's size must be a power of two, here at least 2. Three palette entries give
  // bits 2 and a table of 4; the spare entry stays black.
  int bits = 1;
  while ((1 << bits) < static_cast<int>(q.palette.size())) ++bits;
  std::vector<GifColorType> colours(std::size_t{1} << bits);
  for (std::size_t i = 0; i < q.palette.size(); ++i) {
    colours[i] = {q.palette[i][0], q.palette[i][1], q.palette[i][2]};
  }
  ColorMapObject* map = GifMakeMapObject(1 << bits, colours.data());
  if (map == nullptr) return std::unexpected(std::string("GIF colour map could not be made"));

  Bytes out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, write_to_vector, &err);
  if (gif == nullptr) {
    GifFreeMapObject(map);
    return std::unexpected(gif_error(err));
  }
  // The error code is passed by value, so it is read from gif before EGifCloseFile frees it.
  auto fail = [&](int code) -> ImageResult<Bytes> {
    GifFreeMapObject(map);
    int close_err = 0;
    EGifCloseFile(gif, &close_err);
    return std::unexpected(gif_error(code));
  };
  // The version goes into the header that EGifPutScreenDesc writes, so it is set first; the
  // control block with the transparent index needs GIF89a.
  EGifSetGifVersion(gif, q.transparent_index >= 0);
  const int w = static_cast<int>(image.width);
  const int h = static_cast<int>(image.height);
  if (EGifPutScreenDesc(gif, w, h, bits, 0, map) != GIF_OK) return fail(gif->Error);
  if (q.transparent_index >= 0) {
    const GifByteType gce[4] = {1, 0, 0, static_cast<GifByteType>(q.transparent_index)};
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce) != GIF_OK) return fail(gif->Error);
  }
  if (EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) != GIF_OK) return fail(gif->Error);
  for (int y = 0; y < h; ++y) {
    auto* row = const_cast<GifByteType*>(q.indices.data() + static_cast<std::size_t>(y) * w);
    if (EGifPutLine(gif, row, w) != GIF_OK) return fail(gif->Error);
  }
  GifFreeMapObject(map);
  // Closing writes the trailer, so out is complete only once this succeeds.
  if (EGifCloseFile(gif, &err) != GIF_OK) return std::unexpected(gif_error(err));
  return out;
}

}  // namespace quorvantel::modules::augment::convert::image::codec
