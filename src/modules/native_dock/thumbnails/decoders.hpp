#pragma once
// Turning the dock's picture sources into premultiplied pixmaps: an item's data-URL preview
// (fitted into 256), its staged image file (fitted into 512) and a native shell preview; and
// the keys that tell when a source changed.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "modules/augment/convert/image/decode.hpp"
#include "modules/augment/convert/image/image.hpp"
#include "modules/native_dock/render/raster.hpp"
#include "modules/shell_preview/shell_preview.hpp"

namespace quorvantel::modules::native_dock::thumbnails {

namespace image = augment::convert::image;
using render::PixmapRef;

inline constexpr std::uint32_t kDataUrlBound = 256;
inline constexpr std::uint32_t kHighresBound = 512;
// A preview declaring more pixels than this is not decoded on the dock thread.
inline constexpr std::uint64_t kMaxDataUrlPixels = 16'000'000;

// The size fitted into bound x bound (kept when it fits), sides at least 1.
image::Size fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t bound);

// Straight RGBA into a new pixmap: c x a / 255 rounded; a channel that would exceed alpha
// makes the pixel transparent. None when the rasteriser refuses the size.
std::optional<PixmapRef> premultiplied_pixmap(const image::Image& image);

// Bytes already premultiplied (R, G, B, A) into the rasteriser's order; a pixel whose alpha is
// below a colour channel becomes all zero. None for a wrong byte length or a refused size.
std::optional<PixmapRef> native_to_pixmap(const shell_preview::ShellPreviewImage& image);

// The format the bytes' signature names: PNG, JPEG, GIF, WebP, BMP.
std::optional<image::SourceFormat> sniff_format(std::span<const std::uint8_t> bytes);
// The size the file's header declares, read without decoding.
std::optional<image::Size> declared_size(std::span<const std::uint8_t> bytes, image::SourceFormat format);

// The payload between the first comma and the next (the whole URL without one), standard
// padded Base64, decoded, fitted into 256 with the bilinear filter and premultiplied.
std::optional<PixmapRef> decode_data_url(std::string_view url);

// The staged file by its extension, fitted into 512 with Lanczos3, premultiplied.
std::optional<PixmapRef> decode_highres(std::string_view path);

// "{last write, ns since 1970}-{size}"; none when the file's metadata cannot be read.
std::optional<std::string> file_cache_key(std::string_view path);

// What identifies a data URL: its length and a 64-bit hash of all of it.
struct DataUrlKey {
  std::size_t length = 0;
  std::uint64_t hash = 0;
  bool operator==(const DataUrlKey&) const = default;
};
DataUrlKey data_url_key(std::string_view url);

}  // namespace quorvantel::modules::native_dock::thumbnails
