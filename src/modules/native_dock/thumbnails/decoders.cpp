/*
 * Turns picture bytes into premultiplied pixmaps and derives the keys that show when a source
 * changed. Data URLs and staged files share the last stretch, which fits the decoded picture into
 * a bound and premultiplies it, while a shell preview goes straight to the copy into a pixmap. For
 * a data URL the format is sniffed and the size read from the header before decoding, so an
 * oversized picture is refused cheaply. No state is kept between calls, and a failed step gives an
 * empty optional.
 */
#include "modules/native_dock/thumbnails/decoders.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <system_error>

#include "modules/augment/convert/image/resample.hpp"
#include "platform/names.hpp"
#include "util/base64.hpp"

namespace quorvantel::modules::native_dock::thumbnails {
namespace {

std::uint8_t round_byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); }

// Casting a float outside the target's range is undefined. The constant becomes 2^32 as a float,
// so >= catches just the values that do not fit, and the negated test also sends NaN to 0.
std::uint32_t saturating_u32(float v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0f) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(v);
}

// Bytes are widened to unsigned before the shift, since 0x80 or more shifted by 24 as an int would
// reach the sign bit.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8); }
std::uint32_t le24(const std::uint8_t* p) { return le16(p) | (std::uint32_t{p[2]} << 16); }
std::uint32_t le32(const std::uint8_t* p) { return le24(p) | (std::uint32_t{p[3]} << 24); }

// Walks the segments from behind the two-byte start marker to the first frame header. i grows on
// every pass, so the loop ends for damaged data too.
std::optional<image::Size> jpeg_size(std::span<const std::uint8_t> b) {
  std::size_t i = 2;
  while (i + 4 <= b.size()) {
    if (b[i] != 0xFF) return std::nullopt;
    const std::uint8_t marker = b[i + 1];
    // Extra 0xFF bytes may pad the space before a marker, so they are stepped over one at a time.
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    // These markers stand alone. Reading a length after them would take the next marker's bytes
    // for one.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      i += 2;
      continue;
    }
    const std::size_t length = (std::size_t{b[i + 2]} << 8) | b[i + 3];
    // C4, C8 and CC lie inside the frame header range but do not start a frame.
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      // The height is stored before the width, and the last byte read is i + 8.
      if (i + 9 > b.size()) return std::nullopt;
      return image::Size{(std::uint32_t{b[i + 7]} << 8) | b[i + 8], (std::uint32_t{b[i + 5]} << 8) | b[i + 6]};
    }
    // The length counts its own two bytes, so less than 2 is malformed and the step adds only the
    // marker's two.
    if (length < 2) return std::nullopt;
    i += 2 + length;
  }
  return std::nullopt;
}

std::optional<image::Size> webp_size(std::span<const std::uint8_t> b) {
  // 30 bytes cover the furthest read of the three layouts, c + 17, which is offset 29 in the file.
  if (b.size() < 30) return std::nullopt;
  const std::uint8_t* c = b.data() + 12;
  // Each side is stored less one in 24 bits: the bytes FF 00 00 mean 256.
  if (std::equal(c, c + 4, "VP8X")) return image::Size{le24(c + 12) + 1, le24(c + 15) + 1};
  if (std::equal(c, c + 4, "VP8L")) {
    // Behind one signature byte, both sides are packed less one in 14 bits each, the width lowest.
    const std::uint32_t bits = le32(c + 9);
    return image::Size{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
  }
  // The upper two bits of each 16-bit value are a scaling hint, so they are masked off.
  if (std::equal(c, c + 4, "VP8 ")) return image::Size{le16(c + 14) & 0x3FFF, le16(c + 16) & 0x3FFF};
  return std::nullopt;
}

}  // namespace

image::Size fit_size(std::uint32_t w, std::uint32_t h, std::uint32_t bound) {
  if (w <= bound && h <= bound) return {w, h};
  const float b = static_cast<float>(bound);
  const float sx = b / static_cast<float>(w), sy = b / static_cast<float>(h);
  // sx is NaN for 0 / 0, when bound and w are both 0, and std::min would hand back a NaN given
  // first.
  const float scale = std::isnan(sx) ? sy : std::min(sx, sy);
  // 10000 x 10 into 256 scales by 0.0256: the height rounds to 0 and is raised to 1.
  return {std::max(1u, saturating_u32(std::round(static_cast<float>(w) * scale))),
          std::max(1u, saturating_u32(std::round(static_cast<float>(h) * scale)))};
}

namespace {

// R, G, B, A bytes into a new pixmap in the rasteriser's B, G, R, A order, each pixel through
// `colour` (its premultiplied channels); a channel above alpha makes the pixel transparent.
template <class Colour>
std::optional<PixmapRef> pixmap_from(std::span<const std::uint8_t> rgba, std::uint32_t w, std::uint32_t h,
                                     Colour colour) {
  // The exact length lets the loop step through both buffers with the same i and read whole pixels
  // only.
  if (rgba.size() != std::size_t{w} * h * 4) return std::nullopt;
  auto pixmap = render::Pixmap::create(w, h);
  if (!pixmap) return std::nullopt;
  auto out = pixmap->bytes();
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const render::Premul p = colour(rgba.data() + i);
    const bool valid = p.r <= p.a && p.g <= p.a && p.b <= p.a;
    out[i] = valid ? p.b : 0;
    out[i + 1] = valid ? p.g : 0;
    out[i + 2] = valid ? p.r : 0;
    out[i + 3] = valid ? p.a : 0;
  }
  pixmap->mark_dirty();
  return std::make_shared<const render::Pixmap>(std::move(*pixmap));
}

}  // namespace

std::optional<PixmapRef> premultiplied_pixmap(const image::Image& img) {
  return pixmap_from(img.rgba, img.width, img.height, [](const std::uint8_t* s) {
    // A channel of 200 at alpha 128 becomes 100.
    const float k = static_cast<float>(s[3]) / 255.0f;
    return render::Premul{round_byte(s[0] * k), round_byte(s[1] * k), round_byte(s[2] * k), s[3]};
  });
}

std::optional<PixmapRef> native_to_pixmap(const shell_preview::ShellPreviewImage& img) {
  return pixmap_from(img.rgba, img.width, img.height,
                     [](const std::uint8_t* s) { return render::Premul{s[0], s[1], s[2], s[3]}; });
}

std::optional<image::SourceFormat> sniff_format(std::span<const std::uint8_t> b) {
  auto starts = [&](std::string_view sig, std::size_t at = 0) {
    // Compared as unsigned bytes: where char is signed, 0x89 would be negative and would not
    // match.
    return b.size() >= at + sig.size() && std::equal(sig.begin(), sig.end(), b.begin() + static_cast<std::ptrdiff_t>(at),
                                                     [](char c, std::uint8_t v) { return static_cast<std::uint8_t>(c) == v; });
  };
  if (starts("\x89PNG\r\n\x1a\n")) return image::SourceFormat::png;
  if (starts("\xFF\xD8\xFF")) return image::SourceFormat::jpeg;
  if (starts("GIF87a") || starts("GIF89a")) return image::SourceFormat::gif;
  // Bytes 4 to 7 hold the RIFF length, so the two names are checked separately.
  if (starts("RIFF") && starts("WEBP", 8)) return image::SourceFormat::webp;
  if (starts("BM")) return image::SourceFormat::bmp;
  return std::nullopt;
}

std::optional<image::Size> declared_size(std::span<const std::uint8_t> b, image::SourceFormat format) {
  switch (format) {
    case image::SourceFormat::png:
      // Width and height follow the 8-byte signature and the first chunk's length and name, at
      // offsets 16 and 20.
      if (b.size() < 24) return std::nullopt;
      return image::Size{be32(b.data() + 16), be32(b.data() + 20)};
    case image::SourceFormat::jpeg: return jpeg_size(b);
    case image::SourceFormat::gif:
      if (b.size() < 10) return std::nullopt;
      return image::Size{le16(b.data() + 6), le16(b.data() + 8)};
    case image::SourceFormat::webp: return webp_size(b);
    case image::SourceFormat::bmp: {
      if (b.size() < 26) return std::nullopt;
      const auto w = static_cast<std::int32_t>(le32(b.data() + 18));
      const auto h = static_cast<std::int32_t>(le32(b.data() + 22));
      // A negative BMP height marks rows stored top-down, so only the magnitude counts. Widening
      // first keeps -2147483648 from overflowing when negated.
      const auto mag = [](std::int32_t v) { return static_cast<std::uint32_t>(v < 0 ? -static_cast<std::int64_t>(v) : v); };
      return image::Size{mag(w), mag(h)};
    }
  }
  return std::nullopt;
}

namespace {

using Resizer = std::expected<image::Image, image::ResizeError> (*)(const image::Image&, std::uint32_t, std::uint32_t);

// Fitted into bound x bound with `resize` when it does not fit already, then premultiplied.
std::optional<PixmapRef> fitted_pixmap(const image::Image& img, std::uint32_t bound, Resizer resize) {
  const auto fitted = fit_size(img.width, img.height, bound);
  if (fitted == image::Size{img.width, img.height}) return premultiplied_pixmap(img);
  // Resampling works on straight RGBA; premultiplying comes after it.
  const auto resized = resize(img, fitted.width, fitted.height);
  if (!resized) return std::nullopt;
  return premultiplied_pixmap(*resized);
}

}  // namespace

std::optional<PixmapRef> decode_data_url(std::string_view url) {
  std::string_view payload = url;
  if (const auto comma = url.find(','); comma != std::string_view::npos) {
    payload = url.substr(comma + 1);
    payload = payload.substr(0, payload.find(','));
  }
  const auto text = util::base64_decode_strict(payload);
  if (!text) return std::nullopt;
  // A view into text, which must therefore outlive the decoding below.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
  const auto format = sniff_format(bytes);
  if (!format) return std::nullopt;
  const auto size = declared_size(bytes, *format);
  // Multiplied in 64 bits, as two 32-bit sides can overflow 32. 4000 x 4000 is exactly the limit
  // and still passes.
  if (!size || std::uint64_t{size->width} * size->height > kMaxDataUrlPixels) return std::nullopt;
  auto decoded = image::decode_bytes(bytes, *format);
  if (!decoded) return std::nullopt;
  return fitted_pixmap(decoded->image, kDataUrlBound, image::resize_bilinear);
}

std::optional<PixmapRef> decode_highres(std::string_view path) {
  const auto ext = image::file_name_extension(path);
  // An unknown extension is turned down before any decoding is tried.
  if (!ext || !image::source_format_for_extension(*ext)) return std::nullopt;
  auto decoded = image::decode_file(path);
  if (!decoded) return std::nullopt;
  return fitted_pixmap(decoded->image, kHighresBound, image::resize_lanczos3);
}

std::optional<std::string> file_cache_key(std::string_view path) {
  std::error_code ec;
  const auto p = platform::path_from_utf8(path);
  const auto size = std::filesystem::file_size(p, ec);
  if (ec) return std::nullopt;
  const auto written = std::filesystem::last_write_time(p, ec);
  if (ec) return std::nullopt;
  // The file clock's epoch is up to the standard library, hence the change to system time. 1.5 s
  // after 1970 with 2048 bytes gives "1500000000-2048"; earlier times than 1970 count as 0.
  const auto since = std::chrono::file_clock::to_sys(written).time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return std::to_string(ns < 0 ? 0 : ns) + "-" + std::to_string(size);
}

// std::hash promises equal results only within one run of the program, so this key must not be
// stored beyond it.
DataUrlKey data_url_key(std::string_view url) { return {url.size(), std::hash<std::string_view>{}(url)}; }

}  // namespace quorvantel::modules::native_dock::thumbnails
