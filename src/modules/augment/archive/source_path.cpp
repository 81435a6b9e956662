/*
 * Picks the file behind a stash item and derives small facts from paths and the clock. source_of
 * makes the choice, and required_source builds on it, turning a missing path or unreadable
 * metadata into an error.
 */
#include "modules/augment/archive/source_path.hpp"

#include <chrono>

#include "platform/names.hpp"

namespace quorvantel::modules::augment::archive::detail {

std::optional<std::filesystem::path> source_of(const state::StashItem& item) {
  if (item.stagedPath) return platform::path_from_utf8(*item.stagedPath);
  if (item.path) return platform::path_from_utf8(*item.path);
  return std::nullopt;
}

ArchiveResult<std::filesystem::path> required_source(const state::StashItem& item) {
  // An item with neither path is an unsupported kind; one whose path yields no metadata is an Io
  // not_found error, whatever the underlying cause.
  auto source = source_of(item);
  if (!source) return std::unexpected(AugmentError::unsupported_kind());
  if (!platform::metadata(*source)) {
    return std::unexpected(AugmentError::io({platform::FsErrorKind::not_found, "source path missing"}));
  }
  return *source;
}

std::optional<std::string> stem_text(const std::filesystem::path& path) {
  // Only the last extension goes: "a.tar.gz" gives "a.tar".
  const auto stem = path.filename().stem();
  // A source named "...zip" has the stem "..", which must never become a folder name.
  if (stem.empty() || stem == "." || stem == "..") return std::nullopt;
  return platform::path_to_display(stem);
}

std::uint64_t unix_now() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // A clock set before 1970 counts negative and would wrap to a huge unsigned value.
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

std::uint64_t size_or_zero(const std::filesystem::path& path) {
  auto meta = platform::metadata(path);
  return meta ? meta->size : 0;
}

}  // namespace quorvantel::modules::augment::archive::detail
