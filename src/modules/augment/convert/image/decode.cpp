/*
 * Picks a decoder by the file name's extension, reads the whole file into memory and hands the
 * bytes to that codec. The steps are also usable one by one, so a caller can read a file once,
 * probe its size from the headers and then decode the same bytes. Failures travel as plain texts,
 * except in the probe and the extension lookups, which just give no value.
 */
#include "modules/augment/convert/image/decode.hpp"

#include <cerrno>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <system_error>

#include "modules/augment/convert/image/codecs.hpp"
#include "platform/fs.hpp"
#include "util/file_name.hpp"

namespace quorvantel::modules::augment::convert::image {

std::optional<std::string> file_name_extension(std::string_view path) {
  return util::file_name_extension(path, util::LeadingDot::belongs_to_name);
}

// The comparison is exact, so the extension has to be lower case already, as file_name_extension
// returns it; "PNG" would give none.
std::optional<SourceFormat> source_format_for_extension(std::string_view ext) {
  if (ext == "png") return SourceFormat::png;
  if (ext == "jpg" || ext == "jpeg") return SourceFormat::jpeg;
  if (ext == "gif") return SourceFormat::gif;
  if (ext == "webp") return SourceFormat::webp;
  if (ext == "bmp") return SourceFormat::bmp;
  return std::nullopt;
}

ImageResult<Decoded> decode_bytes(std::span<const std::uint8_t> bytes, SourceFormat format,
                                  const DecodeOptions& options) {
  switch (format) {
    case SourceFormat::png: return codec::decode_png(bytes);
    case SourceFormat::jpeg: return codec::decode_jpeg(bytes, options);
    case SourceFormat::gif: return codec::decode_gif(bytes);
    case SourceFormat::webp: return codec::decode_webp(bytes);
    case SourceFormat::bmp: return codec::decode_bmp(bytes);
  }
  return std::unexpected(std::string("unknown image format"));
}

// When the metadata cannot be read the open is still tried, so that its error supplies the text.
ImageResult<std::vector<std::uint8_t>> read_file_bytes(std::string_view path) {
  // Going through u8string makes the path's bytes count as UTF-8 on every platform, not as the
  // native narrow encoding.
  const std::filesystem::path p(std::u8string(path.begin(), path.end()));
  // A FIFO would block the open, a device never ends: neither is an image.
  if (const auto meta = platform::metadata(p); meta && meta->kind == platform::EntryKind::other) {
    return std::unexpected(std::string("not a regular file"));
  }
  // Cleared so that an old value is not reported as the reason for this open; if the stream leaves
  // it at 0, ENOENT stands in.
  errno = 0;
  std::ifstream in(p, std::ios::binary | std::ios::ate);
  if (!in) {
    const int err = errno != 0 ? errno : ENOENT;
    return std::unexpected(std::error_code(err, std::generic_category()).message());
  }
  const auto end = in.tellg();
  // tellg gives -1 on failure, which would become a huge size in the cast below.
  if (end < 0) return std::unexpected(std::string("cannot read the file's length"));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end));
  in.seekg(0);
  // Reading fewer bytes than the measured length sets the fail state, so a file that shrank in
  // between is an error, not a buffer with a zeroed tail.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    return std::unexpected(std::string("the file could not be read to its end"));
  }
  return bytes;
}

std::optional<Size> probe_upright_size(std::span<const std::uint8_t> bytes, SourceFormat format) {
  // Starts as an error so that GIF and BMP, which set nothing in the switch, end as none.
  ImageResult<Size> size = std::unexpected(std::string());
  switch (format) {
    case SourceFormat::jpeg: size = codec::jpeg_upright_size(bytes); break;
    case SourceFormat::png: size = codec::png_size(bytes); break;
    case SourceFormat::webp: size = codec::webp_upright_size(bytes); break;
    case SourceFormat::gif:
    case SourceFormat::bmp: break;
  }
  // A size the headers give but check_decoded_size refuses counts as unknown too.
  if (!size || !check_decoded_size(size->width, size->height)) return std::nullopt;
  return *size;
}

ImageResult<SourceFormat> source_format_of_path(std::string_view path) {
  const auto ext = file_name_extension(path);
  const auto format = ext ? source_format_for_extension(*ext) : std::nullopt;
  if (!format) {
    return std::unexpected(ext ? fmt::format("no decoder for .{} files", *ext)
                               : std::string("no decoder for a file without an extension"));
  }
  return *format;
}

ImageResult<Decoded> decode_file(std::string_view path, const DecodeOptions& options) {
  // The extension is checked first, so an unsupported file fails without being opened.
  const auto format = source_format_of_path(path);
  if (!format) return std::unexpected(format.error());
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::unexpected(bytes.error());
  return decode_bytes(*bytes, *format, options);
}

}  // namespace quorvantel::modules::augment::convert::image
