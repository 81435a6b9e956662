#pragma once
// Decoding a file into one still RGBA picture. The format is the one the file name's
// extension names (the content is not sniffed, so a PNG named .jpg fails); animations give
// their first frame; EXIF orientation is applied so the result stands upright.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "modules/augment/convert/image/image.hpp"

namespace quorvantel::modules::augment::convert::image {

enum class SourceFormat : std::uint8_t { png, jpeg, gif, webp, bmp };

// The lower-cased extension of the last path component: the text after its last '.', none
// when the name has no '.' or only a leading one (".png" has none).
std::optional<std::string> file_name_extension(std::string_view path);

// The decodable format an extension names ("png", "jpg", "jpeg", "gif", "webp", "bmp").
std::optional<SourceFormat> source_format_for_extension(std::string_view lower_extension);

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

struct DecodeOptions {
  // Given the upright size of the whole picture, the smallest size the caller can use.
  // When set, a JPEG may be decoded at 1/2, 1/4 or 1/8 scale as long as the upright result
  // stays at least that large; other formats always decode whole.
  std::function<Size(Size whole)> min_size;
};

struct Decoded {
  Image image;                   // upright, possibly reduced (see DecodeOptions)
  std::uint32_t full_width = 0;  // upright size of the whole picture
  std::uint32_t full_height = 0;
  bool animated = false;  // the file holds more than one frame
};

ImageResult<Decoded> decode_bytes(std::span<const std::uint8_t> bytes, SourceFormat format,
                                  const DecodeOptions& options = {});

// The upright size of the whole picture from its headers, without decoding a pixel; none for
// GIF and BMP, which decode whole cheaply, and when the headers cannot be read.
std::optional<Size> probe_upright_size(std::span<const std::uint8_t> bytes, SourceFormat format);

// The format a file's extension names, or the text decode_file fails with for it.
ImageResult<SourceFormat> source_format_of_path(std::string_view path);

// Reads and decodes a file by its extension. Errors: the I/O error's text when the file
// cannot be read, a text naming the extension when no decoder handles it, else the codec's.
ImageResult<Decoded> decode_file(std::string_view path, const DecodeOptions& options = {});

// The whole content of a file, or the I/O error's text.
ImageResult<std::vector<std::uint8_t>> read_file_bytes(std::string_view path);

}  // namespace quorvantel::modules::augment::convert::image
