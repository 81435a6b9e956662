#include "modules/augment/metadata/strip.hpp"

#include <fmt/format.h>

#include "modules/augment/convert/image/decode.hpp"
#include "modules/augment/convert/image/encode.hpp"
#include "platform/fs.hpp"
#include "platform/names.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace quorvantel::modules::augment::metadata {

namespace img = convert::image;

namespace {

std::string_view as_text(const img::Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The path with its extension replaced by "<ext>.<uuid>.tmp-strip": in the same folder, and
// never shared by two strips of the same file running at once.
std::filesystem::path temporary_path(const std::filesystem::path& path, const std::string& ext) {
  std::filesystem::path tmp = path;
  tmp.replace_extension(platform::path_from_utf8(ext + "." + util::new_uuid_v4() + ".tmp-strip"));
  return tmp;
}

}  // namespace

std::expected<std::uint64_t, std::string> strip_image_metadata(std::string_view path_text) {
  std::string ext = img::file_name_extension(path_text).value_or("");
  if (!util::is_valid_utf8(ext)) ext.clear();
  const auto format = img::source_format_for_extension(ext);
  if (!format) return std::unexpected(fmt::format("metadata strip not supported for .{}", ext));

  auto decoded = img::decode_file(path_text);
  if (!decoded) return std::unexpected(fmt::format("decode failed: {}", decoded.error()));
  if (decoded->animated) {
    return std::unexpected(fmt::format("metadata strip not supported for animated .{} files", ext));
  }
  const img::Image& image = decoded->image;

  const std::filesystem::path path = platform::path_from_utf8(path_text);
  const std::filesystem::path tmp = temporary_path(path, ext);
  // Our own temporary file goes again when the strip fails; the source stays untouched.
  auto fail = [&](std::string text) -> std::expected<std::uint64_t, std::string> {
    (void)platform::remove_entry(tmp);
    return std::unexpected(std::move(text));
  };
  if (*format == img::SourceFormat::jpeg) {
    if (auto created = platform::write_file(tmp, {}); !created) {
      return fail(fmt::format("create tmp: {}", created.error().message));
    }
    auto bytes = img::encode_jpeg(image, 95, true);
    if (!bytes) return fail(fmt::format("jpeg encode: {}", bytes.error()));
    if (auto written = platform::write_file(tmp, as_text(*bytes)); !written) {
      return fail(fmt::format("jpeg encode: {}", written.error().message));
    }
  } else {
    img::ImageResult<img::Bytes> bytes;
    switch (*format) {
      case img::SourceFormat::png: bytes = img::encode_png(image); break;
      case img::SourceFormat::gif: bytes = img::encode_gif(image); break;
      case img::SourceFormat::bmp: bytes = img::encode_bmp(image); break;
      case img::SourceFormat::webp: bytes = img::encode_webp(image); break;
      case img::SourceFormat::jpeg: break;
    }
    if (!bytes) return fail(fmt::format("re-encode failed: {}", bytes.error()));
    if (auto written = platform::write_file(tmp, as_text(*bytes)); !written) {
      return fail(fmt::format("re-encode failed: {}", written.error().message));
    }
  }
  if (auto replaced = platform::replace_file(tmp, path); !replaced) {
    return fail(fmt::format("rename: {}", replaced.error().message));
  }
  const auto meta = platform::metadata(path);
  return meta ? meta->size : 0;
}

}  // namespace quorvantel::modules::augment::metadata
