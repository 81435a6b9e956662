#pragma once
// The record of one stashed thing, shared by the stash, its manifest, the events to the
// web pages, the dock and every file operation; and the classification of a path by its
// extension when an item is made.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/enum.hpp"
#include "json/record.hpp"

namespace quorvantel::state {

enum class StashItemKind : std::uint8_t { file, image, text, folder };

struct StashItem {
  static constexpr std::string_view json_name = "StashItem";

  std::string id;  // random version 4 UUID, hyphenated lower case
  StashItemKind kind = StashItemKind::file;
  std::string name;
  std::uint64_t sizeBytes = 0;
  std::optional<std::string> path;        // where put-back restores it; none for snippets
  std::optional<std::string> stagedPath;  // the staged copy inside the staging folder
  std::optional<std::string> preview;     // data URL of a small image, or a text excerpt
  std::optional<std::string> mimeType;
  bool selected = false;
  std::uint64_t stagedAt = 0;  // seconds since 1970; 0 never expires
  bool missing = false;

  static constexpr auto json_fields() {
    using json::opt;
    using json::req;
    return std::tuple{req("id", &StashItem::id),
                      req("kind", &StashItem::kind),
                      req("name", &StashItem::name),
                      req("sizeBytes", &StashItem::sizeBytes),
                      req("path", &StashItem::path),
                      req("stagedPath", &StashItem::stagedPath),
                      req("preview", &StashItem::preview),
                      req("mimeType", &StashItem::mimeType),
                      req("selected", &StashItem::selected),
                      opt("stagedAt", &StashItem::stagedAt),
                      opt("missing", &StashItem::missing)};
  }

  bool operator==(const StashItem&) const = default;
};

// The extension of a name or a whole path: the part after the last "." (the whole text
// when there is none), ASCII letters lower-cased; none when that part is empty. Folders
// are not split off, so a dot in a folder name counts.
std::optional<std::string> extension_of(std::string_view text);

// The MIME type for a name or path by its extension, or none.
std::optional<std::string> mime_for_extension(std::string_view text);

// What kind of item a path is; looks at the text only (the caller knows whether it is a folder).
StashItemKind kind_for_path(std::string_view path, bool is_folder);

}  // namespace quorvantel::state

template <>
struct quorvantel::json::EnumNames<quorvantel::state::StashItemKind> {
  static constexpr std::string_view type_name = "StashItemKind";
  static constexpr auto names = std::to_array<std::string_view>({"file", "image", "text", "folder"});
};
