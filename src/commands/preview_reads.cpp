/*
 * Serves text and image previews of staged files to the pages. Each command first limits the
 * requested size and resolves the path against the staging root, then moves the call into a pool
 * job whose result becomes the reply. A refused path is answered at once, without starting a job.
 * The image path goes from native pixels through straight alpha to PNG and base64.
 */
#include "commands/preview_reads.hpp"

#include <algorithm>
#include <limits>

#include "modules/augment/convert/image/encode.hpp"
#include "modules/augment/staging/staging.hpp"
#include "modules/shell_preview/shell_preview.hpp"
#include "platform/fs.hpp"
#include "platform/names.hpp"
#include "util/base64.hpp"
#include "util/utf8.hpp"

namespace quorvantel::commands {
namespace {

namespace staging = modules::augment::staging;
using Text = std::expected<std::string, std::string>;

// The job runs on the blocking pool; its result, or the pool's failure, is the reply.
template <class Job>
void reply_from_pool(Call call, std::string_view join_prefix, Job job) {
  call.app.spawn_blocking(std::move(job), [call = std::move(call), join_prefix](shell::JoinResult<Text> done) mutable {
    // Two layers can fail: the pool itself, whose error gets the prefix, and the job, whose own
    // text is sent as it is. The prefix is only a view held until the job ends, so callers must
    // pass text that lives that long, such as a literal.
    if (!done) return call.fail(std::string(join_prefix) + done.error());
    if (!*done) return call.fail(std::move(done->error()));
    call.reply(**done);
  });
}

}  // namespace

std::expected<std::filesystem::path, std::string> ensure_under_staging_root(std::string_view path) {
  const auto root = staging::staging_root();
  auto canonical = platform::real_path(platform::path_from_utf8(path));
  if (!canonical) return std::unexpected("path canonicalize: " + canonical.error().message);
  // The root is resolved too, since it may itself be reached through a link and would then not
  // match a resolved path. If that fails, the root is compared as given.
  const auto canonical_root = platform::real_path(root);
  if (!staging::lies_within(*canonical, canonical_root ? *canonical_root : root)) {
    return std::unexpected("path outside staging root");
  }
  return *canonical;
}

Text read_text_prefix(const std::filesystem::path& path, std::uint64_t limit) {
  const auto meta = platform::metadata(path);
  if (!meta) return std::unexpected("stat: " + meta.error().message);
  // Cut at what the file held when asked, never beyond the limit: a file that grew since is
  // still cut there, one that shrank ends early. A FIFO or device is refused, never waited on.
  auto bytes = platform::read_regular_file(path, std::min(limit, meta->size));
  if (!bytes) return std::unexpected("read: " + bytes.error().message);
  if (util::is_valid_utf8(*bytes)) return std::move(*bytes);
  // A cut at the limit can split a multi-byte character, and its remaining bytes are then replaced
  // like other invalid input. U+FFFD takes three bytes in UTF-8, so the text can end up longer
  // than the limit.
  return util::replace_invalid_utf8(*bytes);
}

void unpremultiply(std::span<std::uint8_t> rgba) {
  // The bound skips an incomplete pixel at the end.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    if (a == 255) continue;
    for (std::size_t c = 0; c < 3; ++c) {
      // Adding half of the alpha rounds to nearest: colour 64 at alpha 128 gives (16320 + 64) /
      // 128 = 128. A colour above its alpha, such as 120 at 100, would give 306 and is held at
      // 255. Zero alpha gives black and avoids dividing by zero.
      rgba[i + c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (rgba[i + c] * 255u + a / 2) / a));
    }
  }
}

Text native_preview_data_uri(const std::filesystem::path& path, std::uint32_t px) {
  auto image = modules::shell_preview::generate(platform::path_to_utf8(path), px);
  if (!image) return std::unexpected("no preview available");
  const std::uint64_t row = std::uint64_t{image->width} * 4;
  // The division tests for overflow before the product is formed, and the zero check keeps it from
  // dividing by zero.
  if (image->height != 0 && row > std::numeric_limits<std::uint64_t>::max() / image->height) return std::unexpected("invalid rgba buffer");
  const std::uint64_t bytes = row * image->height;
  // A 64 by 64 image needs 256 * 64 = 16384 bytes. A shorter buffer is refused, and a longer one
  // is cut to that size below.
  if (image->rgba.size() < bytes) return std::unexpected("invalid rgba buffer");
  modules::augment::convert::image::Image straight;
  straight.width = image->width;
  straight.height = image->height;
  straight.rgba = std::move(image->rgba);
  straight.rgba.resize(static_cast<std::size_t>(bytes));
  // PNG stores straight alpha, so this must come before the encoding.
  unpremultiply(straight.rgba);
  auto png = modules::augment::convert::image::encode_png(straight);
  if (!png) return std::unexpected("png encode: " + png.error());
  return "data:image/png;base64," + util::base64_encode(*png);
}

void read_stash_text(Call& call) {
  // Both arguments are read before the call is moved into the job below; after that move this
  // function must not use the call again.
  const std::uint64_t limit = std::min(call.arg<std::uint64_t>(1), kMaxTextReadBytes);
  auto canonical = ensure_under_staging_root(call.arg<std::string>(0));
  if (!canonical) return call.fail(canonical.error());
  reply_from_pool(std::move(call), "text read worker join: ",
                  [path = *canonical, limit] { return read_text_prefix(path, limit); });
}

void get_native_preview_data_uri(Call& call) {
  // A request for 16 becomes 64, and one for 4000 becomes 1024.
  const std::uint32_t px = std::clamp(call.arg<std::uint32_t>(1), kMinPreviewPx, kMaxPreviewPx);
  auto canonical = ensure_under_staging_root(call.arg<std::string>(0));
  if (!canonical) return call.fail(canonical.error());
  reply_from_pool(std::move(call), "preview worker join: ",
                  [path = *canonical, px] { return native_preview_data_uri(path, px); });
}

}  // namespace quorvantel::commands
