/*
 * Turns encoded picture bytes into a premultiplied preview: the leading bytes select the decoder,
 * and its output is checked for emptiness and premultiplied in place before it is moved into the
 * result.
 */
#include "modules/shell_preview/encoded_image.hpp"

#include <algorithm>
#include <string_view>

#include "modules/shell_preview/pixels.hpp"

namespace quorvantel::modules::shell_preview {

namespace img = augment::convert::image;

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view signature) {
  // The length test comes first, so short or empty input gives false and the comparison stays in
  // range.
  return bytes.size() >= at + signature.size() &&
         std::equal(signature.begin(), signature.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char s, std::uint8_t b) { return static_cast<std::uint8_t>(s) == b; });
}

}  // namespace

std::optional<img::SourceFormat> sniff_image_format(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  if (starts_with(bytes, 0, "\x89PNG\r\n\x1a\n"sv)) return img::SourceFormat::png;
  if (starts_with(bytes, 0, "\xff\xd8\xff"sv)) return img::SourceFormat::jpeg;
  if (starts_with(bytes, 0, "GIF87a"sv) || starts_with(bytes, 0, "GIF89a"sv)) return img::SourceFormat::gif;
  // RIFF also wraps other kinds of file, so the tag at offset 8 decides; bytes 4 to 7 hold a
  // length and are skipped. At least 12 bytes are needed.
  if (starts_with(bytes, 0, "RIFF"sv) && starts_with(bytes, 8, "WEBP"sv)) return img::SourceFormat::webp;
  if (starts_with(bytes, 0, "BM"sv)) return img::SourceFormat::bmp;
  return std::nullopt;
}

img::ImageResult<ShellPreviewImage> decode_encoded_preview(std::span<const std::uint8_t> bytes) {
  const auto format = sniff_image_format(bytes);
  if (!format) return std::unexpected(std::string("unrecognised image format"));
  auto decoded = img::decode_bytes(bytes, *format);
  if (!decoded) return std::unexpected(decoded.error());
  img::Image& image = decoded->image;
  if (image.width == 0 || image.height == 0) return std::unexpected(std::string("empty image"));
  premultiply_rgba(image.rgba);
  return ShellPreviewImage{std::move(image.rgba), image.width, image.height};
}

}  // namespace quorvantel::modules::shell_preview
