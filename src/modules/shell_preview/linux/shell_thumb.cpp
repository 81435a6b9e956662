// Thumbnails on Linux, the nearest honest equivalent of the shell's thumbnail providers:
// pictures our decoders read, else what a desktop thumbnailer already stored in the
// freedesktop cache for the file. No thumbnailer is started here.

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "log/log.hpp"
#include "modules/augment/convert/image/decode.hpp"
#include "modules/augment/convert/image/resample.hpp"
#include "modules/shell_preview/encoded_image.hpp"
#include "modules/shell_preview/linux/thumbnail_lookup.hpp"
#include "modules/shell_preview/pixels.hpp"
#include "modules/shell_preview/thumbnail_cache.hpp"
#include "platform/fs.hpp"
#include "platform/linux/glib.hpp"
#include "platform/names.hpp"
#include "util/saturate.hpp"

namespace quorvantel::modules::shell_preview {

namespace img = augment::convert::image;

namespace {

// The picture's size with its longer side brought down to `size` (never enlarged).
img::Size fitted(img::Size whole, std::uint32_t size) {
  const std::uint32_t longer = std::max(whole.width, whole.height);
  // A size of 0 means no limit. A 4000x3000 picture with size 256 gives a scale of 0.064 and so
  // 256x192.
  if (size == 0 || longer <= size) return whole;
  const double scale = static_cast<double>(size) / longer;
  const auto side = [&](std::uint32_t v) {
    return util::pixel_side(v * scale);
  };
  return {side(whole.width), side(whole.height)};
}

// The fitted size is used twice: as the min_size answer while decoding, and afterwards as the
// exact size to deliver. Any failure is logged and gives nothing, which lets shell_thumb go on to
// the cache.
std::optional<ShellPreviewImage> decoded_picture(std::string_view path, std::uint32_t size) {
  img::DecodeOptions options;
  options.min_size = [size](img::Size whole) { return fitted(whole, size); };
  auto decoded = img::decode_file(path, options);
  if (!decoded) {
    log::warn(thumb_log_target, "linux_thumb: image decode failed path={} err={}", path, decoded.error());
    return std::nullopt;
  }
  // Computed from the full dimensions the decoder reports, not from those of the returned pixels,
  // so a picture that arrives at another size is still brought to the proportions of the original.
  const img::Size want = fitted({decoded->full_width, decoded->full_height}, size);
  img::Image picture = std::move(decoded->image);
  if (picture.width != want.width || picture.height != want.height) {
    auto resized = img::resize_lanczos3(picture, want.width, want.height);
    if (!resized) {
      log::warn(thumb_log_target, "linux_thumb: resize failed path={} err={}", path, resized.error().text);
      return std::nullopt;
    }
    picture = std::move(*resized);
  }
  // Runs once, on the final pixels. A second pass would scale the colours by alpha again and
  // darken translucent areas.
  premultiply_rgba(picture.rgba);
  log::info(thumb_log_target, "linux_thumb: decoded by the image decoders path={}", path);
  return ShellPreviewImage{std::move(picture.rgba), picture.width, picture.height};
}

}  // namespace

std::optional<std::filesystem::path> thumbnail_cache_root() {
  // An empty value has '\0' as its first character, so it falls through to HOME just as a relative
  // one does. The folder is only composed here, not checked for existence.
  if (const char* v = std::getenv("XDG_CACHE_HOME"); v != nullptr && v[0] == '/') {
    return std::filesystem::path(v) / "thumbnails";
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return std::nullopt;
  return std::filesystem::path(home) / ".cache" / "thumbnails";
}

// The digest covers the exact bytes of the URI, so one character escaped differently leads to
// another file name. The string GLib allocates is owned by the unique_ptr and copied before it is
// released.
std::string thumbnail_file_name(std::string_view uri) {
  std::unique_ptr<gchar, platform::GFreeText> md5(g_compute_checksum_for_data(
      G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(uri.data()), uri.size()));
  return std::string(md5.get()) + ".png";
}

std::optional<ShellPreviewImage> cached_thumbnail(std::string_view path, std::uint32_t size,
                                                  const std::filesystem::path& cache_root) {
  struct stat st{};
  // stat follows symbolic links, so the time compared below is that of the file a link points to.
  if (::stat(platform::path_from_utf8(path).c_str(), &st) != 0) return std::nullopt;
  const auto uri = platform::file_uri(path);
  if (!uri) return std::nullopt;
  const std::string name = thumbnail_file_name(*uri);
  for (const std::string_view folder : thumbnail_folders_for(size)) {
    const auto file = cache_root / folder / name;
    auto bytes = img::read_file_bytes(platform::path_to_utf8(file));
    // A missing, foreign or stale thumbnail in one folder does not end the search, as the next
    // folder may hold a current one. The check reads just the PNG's text chunks and comes before
    // the costlier decoding.
    if (!bytes || !thumbnail_is_current(*bytes, *uri, static_cast<std::int64_t>(st.st_mtime))) continue;
    auto picture = decode_encoded_preview(*bytes);
    if (!picture) {
      log::warn(thumb_log_target, "linux_thumb: cached thumbnail unreadable path={} thumbnail={} err={}", path,
                platform::path_to_display(file), picture.error());
      continue;
    }
    log::info(thumb_log_target, "linux_thumb: freedesktop thumbnail cache hit path={} thumbnail={}", path,
              platform::path_to_display(file));
    return std::move(*picture);
  }
  return std::nullopt;
}

std::optional<ShellPreviewImage> shell_thumb(std::string_view path, std::uint32_t size) {
  if (!platform::metadata(platform::path_from_utf8(path))) return std::nullopt;
  const auto ext = img::file_name_extension(path);
  // The extension decides only whether decoding is tried. A picture that fails to decode still
  // gets its chance in the cache.
  if (ext && img::source_format_for_extension(*ext)) {
    if (auto picture = decoded_picture(path, size)) return picture;
  }
  const auto root = thumbnail_cache_root();
  if (!root) return std::nullopt;
  auto cached = cached_thumbnail(path, size, *root);
  if (!cached) log::debug(thumb_log_target, "linux_thumb: no current thumbnail in the freedesktop cache path={}", path);
  return cached;
}

// Defined in the platform's own source, so the shared dispatcher gets the matching log words
// without a platform check.
const SourceWords& platform_words() { return linux_words; }

}  // namespace quorvantel::modules::shell_preview
