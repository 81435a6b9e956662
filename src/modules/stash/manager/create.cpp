// Staging a dropped path or a piece of text as a new item.

#include <algorithm>

#include <fmt/format.h>

#include "modules/augment/staging/staging.hpp"
#include "modules/stash/manager/manager.hpp"
#include "modules/stash/preview/preview.hpp"
#include "platform/names.hpp"
#include "util/ascii.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace quorvantel::modules::stash {
namespace {

namespace fs = std::filesystem;
namespace staging = augment::staging;

// The last named component: "a/b/" gives "b"; a volume root gives nothing.
fs::path last_component(const fs::path& p) {
  if (p.has_filename()) return p.filename();
  if (p.has_relative_path()) return p.parent_path().filename();
  return {};
}

bool within_either(const fs::path& inner, const fs::path& outer) {
  if (staging::lies_within(inner, outer)) return true;
  const auto ri = platform::real_path(inner), ro = platform::real_path(outer);
  return ri && ro && staging::lies_within(*ri, *ro);
}

// What move mode may delete: a staged copy that is all there. `staged_size` is the size
// the item records, so the staged tree is walked once.
bool staged_copy_complete(const fs::path& source, const fs::path& staged, bool folder, std::uint64_t staged_size) {
  const auto meta = platform::link_metadata(staged);
  if (!meta) return false;
  if (folder) return meta->is_plain_dir() && staged_size == staging::dir_size(source);
  const auto src = platform::metadata(source);
  return src && meta->kind == platform::EntryKind::file && meta->size == src->size;
}

// Moves a plain file or a tree of plain folders and files into `dest` with one rename, when
// both lie on one volume; its size, or none when it must be copied instead (another volume, or
// a tree holding links or anything a rename would stage differently from a copy).
std::optional<std::uint64_t> move_by_rename(const fs::path& src, const platform::Metadata& meta, const fs::path& dest) {
  if (meta.is_link) return std::nullopt;
  const auto size = meta.kind == platform::EntryKind::file ? std::optional(meta.size)
                    : meta.is_plain_dir()                  ? platform::plain_tree_size(src)
                                                           : std::nullopt;
  if (!size || !platform::rename_path(src, dest)) return std::nullopt;
  return size;
}

}  // namespace

std::optional<std::string> stash_refusal(std::string_view source, preferences::DragInMode mode) {
  const fs::path src = platform::path_from_utf8(source);
  const std::string shown = platform::path_to_display(src);
  if (last_component(src).empty()) {
    return fmt::format("\"{}\" is a whole drive. Drop the files and folders on it instead.", shown);
  }
  const auto meta = platform::link_metadata(src);
  if (!meta) return std::nullopt;
  const fs::path root = staging::staging_root();
  if (meta->is_plain_dir() && within_either(root, src)) {
    return fmt::format("\"{}\" holds Quorvantel's own staging folder. Drop the files and folders in it instead.",
                       shown);
  }
  if (mode == preferences::DragInMode::move && within_either(src, root)) {
    return fmt::format("\"{}\" is already in Quorvantel's staging folder.", shown);
  }
  // Links are followed here as the copy follows them; opening a FIFO blocks, a device never ends.
  if (const auto target = platform::metadata(src); target && target->kind == platform::EntryKind::other) {
    return fmt::format("\"{}\" is not a file or folder (a pipe, socket or device) and can't be stashed.", shown);
  }
  return std::nullopt;
}

std::expected<StashManager::Added, std::string> StashManager::add_path(std::string_view source,
                                                                        preferences::DragInMode mode) {
  if (auto refused = stash_refusal(source, mode)) return std::unexpected(std::move(*refused));
  const fs::path src = platform::path_from_utf8(source);
  const fs::path last = last_component(src);
  const auto meta = platform::link_metadata(src);
  if (!meta) return std::unexpected(meta.error().message);
  const bool folder = meta->is_plain_dir();
  const bool move = mode == preferences::DragInMode::move;

  auto item_folder = new_staging_folder();
  if (!item_folder) return std::unexpected(item_folder.error());
  const fs::path dest = item_folder->path() / last;
  // Within one volume a move is a single rename: nothing is copied, and the source is never
  // half in both places.
  const auto renamed = move ? move_by_rename(src, *meta, dest) : std::nullopt;
  if (!renamed) {
    const auto copied = folder ? staging::copy_dir_recursive(src, dest) : platform::copy_file(src, dest);
    if (!copied) {
      (void)platform::remove_all(item_folder->path());
      return std::unexpected(copied.error().message);
    }
  }

  StashItem item;
  item.id = util::new_uuid_v4();
  item.name = platform::path_to_display(last);
  item.kind = state::kind_for_path(source, folder);
  if (folder) {
    item.sizeBytes = renamed ? *renamed : staging::dir_size(dest);
    item.mimeType = util::ascii_lower(item.name).ends_with(".app") ? "application/x-apple-application-bundle"
                                                             : "inode/directory";
  } else {
    const auto staged = platform::metadata(dest);
    item.sizeBytes = staged ? staged->size : 0;
    item.mimeType = state::mime_for_extension(source);
    item.preview = build_item_preview(dest, item.kind);
  }
  item.path = std::string(source);
  item.stagedPath = platform::path_to_display(dest);
  item.stagedAt = clock_();

  Added added{item, std::nullopt};
  if (move && !renamed) {
    if (!staged_copy_complete(src, dest, folder, item.sizeBytes)) {
      added.source_removal_error = "the staged copy of " + std::string(source) + " is incomplete";
    } else {
      const auto now = platform::link_metadata(src);
      const auto removed = !now ? platform::FsResult<>(std::unexpected(now.error()))
                           : now->is_plain_dir() ? platform::remove_all(src)
                                                 : platform::remove_entry(src);
      if (!removed) added.source_removal_error = removed.error().message;
    }
  }
  {
    std::shared_lock transitions(transition_mutex_);
    append(std::move(item));
  }
  mark_listed(added.item);
  notify();
  return added;
}

std::expected<StashItem, std::string> StashManager::add_text(std::string_view text) {
  auto item_folder = new_staging_folder();
  if (!item_folder) return std::unexpected(item_folder.error());
  const fs::path dest = item_folder->path() / "snippet.txt";
  if (auto w = platform::write_file(dest, text); !w) {
    (void)platform::remove_all(item_folder->path());
    return std::unexpected(w.error().message);
  }
  StashItem item;
  item.id = util::new_uuid_v4();
  item.kind = state::StashItemKind::text;
  item.name = "Text snippet";
  item.sizeBytes = text.size();
  item.stagedPath = platform::path_to_display(dest);
  item.preview = std::string(util::utf8_prefix(text, preview_chars));
  item.mimeType = "text/plain";
  item.stagedAt = clock_();
  {
    std::shared_lock transitions(transition_mutex_);
    append(item);
  }
  mark_listed(item);
  notify();
  return item;
}

}  // namespace quorvantel::modules::stash
