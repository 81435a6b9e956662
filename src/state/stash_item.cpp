/*
 * Classifies names and paths by their extension, without touching the disk. Both the MIME lookup
 * and the kind lookup go through extension_of, so they share its lower-casing and its treatment of
 * dots. Their tables are separate: "ico" is an image with no MIME type here, and "zip" has a MIME
 * type but is a plain file.
 */
#include "state/stash_item.hpp"

#include "util/ascii.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace quorvantel::state {

std::optional<std::string> extension_of(std::string_view text) {
  const auto dot = text.rfind('.');
  // "a.tar.GZ" gives "gz", "README" gives "readme" and "name." gives none. "dir.v1/file" gives
  // "v1/file", which matches no table.
  std::string ext = util::ascii_lower(dot == std::string_view::npos ? text : text.substr(dot + 1));
  if (ext.empty()) return std::nullopt;
  return ext;
}

std::optional<std::string> mime_for_extension(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTable{{
      {"js", "application/javascript"},
      {"md", "text/markdown"},
      {"jpeg", "image/jpeg"},
      {"jpg", "image/jpeg"},
      {"webp", "image/webp"},
      {"json", "application/json"},
      {"html", "text/html"},
      {"png", "image/png"},
      {"gif", "image/gif"},
      {"bmp", "image/bmp"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
      {"css", "text/css"},
      {"zip", "application/zip"},
  }};
  const auto ext = extension_of(text);
  if (!ext) return std::nullopt;
  for (const auto& [e, mime] : kTable) {
    // The table keys must be lower case, since the extension is already folded. A bare "png"
    // without a dot matches too.
    if (e == *ext) return std::string(mime);
  }
  return std::nullopt;
}

StashItemKind kind_for_path(std::string_view path, bool is_folder) {
  static constexpr std::array<std::string_view, 8> kImage{"png", "jpg", "jpeg", "gif", "bmp", "ico", "svg", "webp"};
  static constexpr std::array<std::string_view, 20> kText{"txt", "md",  "json", "toml", "yaml", "yml", "xml",
                                                          "csv", "log", "rs",   "ts",   "tsx",  "js",  "jsx",
                                                          "html", "css", "py",  "sh",   "bat",  "cfg"};
  // Tested first, so a folder named "photos.png" is not taken for an image.
  if (is_folder) return StashItemKind::folder;
  const auto ext = extension_of(path);
  if (!ext) return StashItemKind::file;
  if (std::ranges::find(kImage, *ext) != kImage.end()) return StashItemKind::image;
  if (std::ranges::find(kText, *ext) != kText.end()) return StashItemKind::text;
  return StashItemKind::file;
}

}  // namespace quorvantel::state
