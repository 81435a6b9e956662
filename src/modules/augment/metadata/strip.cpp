#include "modules/augment/metadata/strip.hpp"

#include <fmt/format.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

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

// The rewritten file must read back as the picture it replaces: the same pixels for the
// lossless formats, the same size for JPEG (whose one re-encode is the only change allowed).
// A file that fails this is never written, so the user's copy stays as it was.
img::ImageResult<void> check_same_picture(const img::Bytes& bytes, img::SourceFormat format, const img::Image& before) {
  auto after = img::decode_bytes(bytes, format);
  if (!after) return std::unexpected(fmt::format("the rewritten file could not be read back ({})", after.error()));
  const img::Image& a = after->image;
  if (a.width != before.width || a.height != before.height) {
    return std::unexpected(fmt::format("the rewritten file reads back as {}x{} instead of {}x{}", a.width, a.height,
                                       before.width, before.height));
  }
  if (format != img::SourceFormat::jpeg && a.rgba != before.rgba) {
    return std::unexpected(std::string("the picture cannot be written again without changing its pixels"));
  }
  return {};
}

// Strips of one file take turns: on Windows a read that meets another strip's replace of
// the same file is refused, and each strip must start from the file the last one left.
class FileTurns {
 public:
  class Turn {
   public:
    Turn(FileTurns& turns, std::string path) : turns_(turns), path_(std::move(path)) {
      std::unique_lock lock(turns_.mutex_);
      turns_.changed_.wait(lock, [&] { return !turns_.busy_.contains(path_); });
      turns_.busy_.insert(path_);
    }
    ~Turn() {
      {
        std::lock_guard lock(turns_.mutex_);
        turns_.busy_.erase(path_);
      }
      turns_.changed_.notify_all();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    FileTurns& turns_;
    std::string path_;
  };

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> busy_;
};

FileTurns& file_turns() {
  static FileTurns* turns = new FileTurns;  // never destroyed: a strip may run at exit
  return *turns;
}

}  // namespace

std::expected<std::uint64_t, std::string> strip_image_metadata(std::string_view path_text) {
  const FileTurns::Turn turn(file_turns(), std::string(path_text));
  std::string ext = img::file_name_extension(path_text).value_or("");
  if (!util::is_valid_utf8(ext)) ext.clear();
  const auto format = img::source_format_for_extension(ext);
  if (!format) return std::unexpected(fmt::format("metadata strip not supported for .{}", ext));

  auto source = img::read_file_bytes(path_text);
  if (!source) return std::unexpected(fmt::format("decode failed: {}", source.error()));
  auto decoded = img::decode_bytes(*source, *format);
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
  const bool jpeg = *format == img::SourceFormat::jpeg;
  const char* encode_failed = jpeg ? "jpeg encode" : "re-encode failed";
  if (jpeg) {
    if (auto created = platform::write_file(tmp, {}); !created) {
      return fail(fmt::format("create tmp: {}", created.error().message));
    }
  }
  img::ImageResult<img::Bytes> bytes;
  switch (*format) {
    case img::SourceFormat::jpeg: bytes = img::encode_jpeg(image, 95, true); break;
    // A PNG keeps its own depth and colour type: 16-bit samples are not cut to 8 bits.
    case img::SourceFormat::png: bytes = img::rewrite_png(*source); break;
    case img::SourceFormat::gif: bytes = img::encode_gif(image); break;
    case img::SourceFormat::bmp: bytes = img::encode_bmp(image); break;
    case img::SourceFormat::webp: bytes = img::encode_webp(image); break;
  }
  if (!bytes) return fail(fmt::format("{}: {}", encode_failed, bytes.error()));
  if (auto same = check_same_picture(*bytes, *format, image); !same) {
    return fail(fmt::format("{}: {}", encode_failed, same.error()));
  }
  if (auto written = platform::write_file(tmp, as_text(*bytes)); !written) {
    return fail(fmt::format("{}: {}", encode_failed, written.error().message));
  }
  if (auto replaced = platform::replace_file(tmp, path); !replaced) {
    return fail(fmt::format("rename: {}", replaced.error().message));
  }
  const auto meta = platform::metadata(path);
  return meta ? meta->size : 0;
}

}  // namespace quorvantel::modules::augment::metadata
