// WebP through libwebp: still pictures decode directly; animations through the animation
// decoder, which composes the first frame onto its canvas. The encoder writes lossless only.
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <cstring>
#include <fmt/format.h>

#include "modules/augment/convert/image/codecs.hpp"
#include "modules/augment/convert/image/orientation.hpp"

namespace quorvantel::modules::augment::convert::image::codec {

namespace {

// Decodes still and animated WebP bytes to upright RGBA, reads their upright size without decoding
// pixels, and encodes RGBA losslessly. Both readers take the size from the bitstream features and
// the orientation from the EXIF chunk found by the demuxer. decode_webp then either decodes the
// still picture straight into the canvas or has the animation decoder compose the first frame, and
// turns the result upright afterwards. The encoder streams its output through append_to_bytes into
// the returned buffer.
std::string vp8_status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "WebP decoder ran out of memory";
    case VP8_STATUS_INVALID_PARAM: return "WebP decoder was given an invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "WebP bitstream error (not a WebP file, or damaged)";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "WebP feature not supported";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "WebP file is truncated";
    default: return fmt::format("WebP decoder error {}", static_cast<int>(status));
  }
}

struct Demuxer {
  WebPDemuxer* demux = nullptr;
  ~Demuxer() { WebPDemuxDelete(demux); }
};

struct AnimDecoder {
  WebPAnimDecoder* dec = nullptr;
  ~AnimDecoder() { WebPAnimDecoderDelete(dec); }
};

int webp_orientation(const WebPDemuxer* demux) {
  WebPChunkIterator it;
  // Chunk numbers start at 1. Without an EXIF chunk the picture counts as upright, which is
  // orientation 1.
  if (!WebPDemuxGetChunk(demux, "EXIF", 1, &it)) return 1;
  const int orientation = exif_orientation({it.chunk.bytes, it.chunk.size});
  WebPDemuxReleaseChunkIterator(&it);
  return orientation;
}

ImageResult<Image> first_animation_frame(const WebPData& data) {
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  AnimDecoder anim;
  anim.dec = WebPAnimDecoderNew(&data, &options);
  if (anim.dec == nullptr) return std::unexpected(std::string("WebP animation could not be read"));
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(anim.dec, &info)) return std::unexpected(std::string("WebP animation could not be read"));
  // Sized by the canvas, not by the first frame, because the decoder hands out whole composed
  // canvases.
  auto out = make_image(info.canvas_width, info.canvas_height);
  if (!out) return std::unexpected(out.error());
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(anim.dec, &frame, &timestamp) || frame == nullptr) {
    return std::unexpected(std::string("WebP animation frame could not be decoded"));
  }
  // frame belongs to the decoder and goes away with anim at the end of this function, so the
  // pixels are copied out.
  std::memcpy(out->rgba.data(), frame, out->rgba.size());
  return out;
}

// The encoder's output goes straight into the result, without a second buffer to copy from.
int append_to_bytes(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
  auto* out = static_cast<Bytes*>(picture->custom_ptr);
  // An exception must not unwind through libwebp's C code, so a failed allocation becomes a return
  // value of 0.
  try {
    out->insert(out->end(), data, data + size);
  } catch (...) {
    return 0;  // the encoder reports a failed write
  }
  return 1;
}

}  // namespace

ImageResult<Decoded> decode_webp(std::span<const std::uint8_t> bytes) {
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) return std::unexpected(vp8_status_text(status));
  // The size is checked before a canvas is allocated; a negative side counts as 0.
  if (auto ok = check_decoded_size(static_cast<std::uint64_t>(std::max(features.width, 0)),
                                   static_cast<std::uint64_t>(std::max(features.height, 0)));
      !ok) {
    return std::unexpected(ok.error());
  }
  const WebPData data{bytes.data(), bytes.size()};
  Demuxer demux;
  demux.demux = WebPDemux(&data);
  // A failed demux is not fatal: the picture is then taken as upright and not animated, and
  // decoding goes on with the bytes themselves.
  const int orientation = demux.demux != nullptr ? webp_orientation(demux.demux) : 1;
  const bool animated = demux.demux != nullptr && WebPDemuxGetI(demux.demux, WEBP_FF_FRAME_COUNT) > 1;

  ImageResult<Image> image;
  // The animation flag picks the decoder, while the frame count decides animated. A file with the
  // flag and one frame goes through the animation decoder but is reported as not animated.
  if (features.has_animation) {
    image = first_animation_frame(data);
  } else {
    image = make_image(static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height));
    if (image &&
        WebPDecodeRGBAInto(bytes.data(), bytes.size(), image->rgba.data(), image->rgba.size(),
                           static_cast<int>(image->width * 4)) == nullptr) {
      image = std::unexpected(std::string("WebP image could not be decoded"));
    }
  }
  if (!image) return std::unexpected(image.error());
  apply_orientation(*image, orientation);
  return whole(std::move(*image), animated);
}

ImageResult<Size> webp_upright_size(std::span<const std::uint8_t> bytes) {
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) return std::unexpected(vp8_status_text(status));
  const WebPData data{bytes.data(), bytes.size()};
  Demuxer demux;
  demux.demux = WebPDemux(&data);
  const int orientation = demux.demux != nullptr ? webp_orientation(demux.demux) : 1;
  const auto w = static_cast<std::uint32_t>(std::max(features.width, 0));
  const auto h = static_cast<std::uint32_t>(std::max(features.height, 0));
  // The features give the stored size, so a stored 400x300 picture with an orientation that swaps
  // the axes is reported as 300x400.
  return orientation_swaps_axes(orientation) ? Size{h, w} : Size{w, h};
}

ImageResult<Bytes> encode_webp_lossless(const Image& image) {
  if (image.width > WEBP_MAX_DIMENSION || image.height > WEBP_MAX_DIMENSION) {
    return std::unexpected(fmt::format("WebP cannot hold {}x{} pixels (at most {} on a side)", image.width, image.height,
                                       WEBP_MAX_DIMENSION));
  }
  WebPConfig config;
  // Fills in the defaults, so the fields below must be set after it.
  if (!WebPConfigInit(&config)) return std::unexpected(std::string("WebP encoder version mismatch"));
  config.lossless = 1;
  // Lossless effort, not fidelity: the pixels come back exactly either way. The lighter
  // transform search of method 1 with the full reference search of quality 75 gives files
  // within a few percent of method 4 on photos (equal on screenshots and gradients) in
  // well under half the time.
  config.quality = 75;
  config.method = 1;
  config.thread_level = 1;
  // Keep the colours under fully transparent pixels too, so the file reads back exactly as
  // the picture it was made from (a strip compares them).
  config.exact = 1;
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return std::unexpected(std::string("WebP encoder version mismatch"));
  // Must be set before the import: it makes libwebp keep the pixels as ARGB, whereas the default
  // is YUV, which would lose colour detail before the lossless encoder saw it.
  picture.use_argb = 1;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  Bytes out;
  picture.writer = append_to_bytes;
  picture.custom_ptr = &out;
  const bool imported = WebPPictureImportRGBA(&picture, image.rgba.data(), static_cast<int>(image.width * 4)) != 0;
  // Encoding is skipped when the import failed, and the free below runs either way, so the
  // picture's memory is released on both paths.
  const bool encoded = imported && WebPEncode(&config, &picture) != 0;
  const int error = picture.error_code;
  WebPPictureFree(&picture);
  // out may already hold part of a file when encoding fails, so it is returned only on success.
  if (!encoded) {
    return std::unexpected(imported ? fmt::format("WebP encoder error {}", error)
                                    : std::string("WebP encoder ran out of memory"));
  }
  return out;
}

}  // namespace quorvantel::modules::augment::convert::image::codec
