/*
 * Builds ZIP files from staged items: one item, which may be a file or a whole directory tree, or
 * a list of files stored side by side. Both entry points choose the archive's name, pass
 * write_archive a callback that adds the entries, and wrap the finished file as a new item with
 * archive_item. The callback stops at its first error, which travels back as the result.
 */
#include <algorithm>

#include "modules/augment/archive/archive.hpp"
#include "modules/augment/archive/source_path.hpp"
#include "modules/augment/output_item.hpp"
#include "platform/names.hpp"
#include "util/uuid.hpp"

namespace quorvantel::modules::augment::archive {
namespace fs = std::filesystem;
namespace {

// The kind is worked out before the name is moved into the output; afterwards the string would be
// empty or unspecified.
state::StashItem archive_item(const state::StashItem& replaced, const fs::path& archive, std::string name) {
  const auto kind = state::kind_for_path(name, false);
  return output_item(replaced, {.path = archive, .name = std::move(name), .kind = kind, .mimeType = "application/zip"});
}

// Runs `fill` on a new writer for `archive` and finishes it; on any failure the per-item
// folder is emptied again, so nothing half-written stays behind.
template <class Fill>
ArchiveResult<> write_archive(const fs::path& folder, const fs::path& archive, Fill&& fill) {
  // The writer lives inside this lambda, so it is destroyed before the folder is emptied below. A
  // failed fill returns before finish(), so an incomplete archive is never finished.
  auto result = [&]() -> ArchiveResult<> {
    auto writer = ZipWriter::create(archive);
    if (!writer) return std::unexpected(writer.error());
    if (auto filled = fill(*writer); !filled) return filled;
    return writer->finish();
  }();
  if (!result) empty_folder(folder);
  return result;
}

}  // namespace

bool is_zip_item(const state::StashItem& item) {
  return state::extension_of(item.name) == "zip";
}

namespace {

std::unexpected<AugmentError> not_regular(const fs::path& source) {
  return std::unexpected(AugmentError::io(
      {platform::FsErrorKind::other, "read " + platform::path_to_display(source) + ": not a regular file"}));
}

}  // namespace

ArchiveResult<> zip_add_file(ZipWriter& writer, const fs::path& file, std::string_view name, const EntrySettings& settings,
                             std::optional<std::uint64_t> listed_size) {
  return writer.add_file(file, name, settings, listed_size);
}

// Walks `dir` recursively while `base` stays the same, so names are relative to the top: with base
// /a/docs, the file /a/docs/img/x.png becomes "img/x.png". The top directory itself gets no entry.
ArchiveResult<> zip_add_dir(ZipWriter& writer, const fs::path& base, const fs::path& dir, const EntrySettings& settings) {
  auto listed = platform::list_dir(dir);
  if (!listed) return std::unexpected(AugmentError::io(listed.error()));
  for (const auto& entry : *listed) {
    const fs::path relative = entry.path.lexically_relative(base);
    if (relative.empty()) {
      return std::unexpected(AugmentError::zip("path strip failed: " + platform::path_to_display(entry.path) +
                                               " is not below " + platform::path_to_display(base)));
    }
    std::string name = platform::path_to_display(relative);
    std::replace(name.begin(), name.end(), '\\', '/');
    auto own = platform::link_metadata(entry.path);
    // An entry whose metadata cannot be read, say because it was deleted after the listing, is
    // left out and does not fail the archive.
    if (!own) continue;
    // For a link, kind and size come from its target, so a link to a file is stored as that file's
    // contents.
    auto meta = own->is_link ? platform::metadata(entry.path) : own;
    if (!meta) continue;  // a dangling link
    if (meta->kind == platform::EntryKind::directory) {
      if (own->is_link) continue;  // never entered: a link back up would never end
      // Added before its contents are walked, so an empty directory still appears in the archive.
      if (auto added = writer.add_dir(name + "/", settings); !added) return added;
      if (auto walked = zip_add_dir(writer, base, entry.path, settings); !walked) return walked;
    } else if (meta->kind == platform::EntryKind::file) {
      if (auto added = zip_add_file(writer, entry.path, name, settings, meta->size); !added) return added;
    }
  }
  return {};
}

ArchiveResult<state::StashItem> compress_item(const state::StashItem& item, const fs::path& folder) {
  auto source = detail::required_source(item);
  if (!source) return std::unexpected(source.error());
  const std::string name = detail::stem_text(*source).value_or("archive") + ".zip";
  const fs::path archive = folder / platform::path_from_utf8(name);
  const EntrySettings settings;
  auto written = write_archive(folder, archive, [&](ZipWriter& writer) -> ArchiveResult<> {
    auto meta = platform::metadata(*source);
    // The source is both base and start, so entry names begin below it. When the metadata cannot
    // be read, the path goes on to zip_add_file, whose error is then the one reported.
    if (meta && meta->kind == platform::EntryKind::directory) return zip_add_dir(writer, *source, *source, settings);
    // A FIFO would stop the archive's reader, a device never end.
    if (meta && meta->kind == platform::EntryKind::other) return not_regular(*source);
    const auto file_name = source->filename();
    return zip_add_file(writer, *source, file_name.empty() ? "file" : platform::path_to_display(file_name), settings);
  });
  if (!written) return std::unexpected(written.error());
  return archive_item(item, archive, name);
}

// Items without a source or without readable metadata are skipped, but a directory or special file
// fails the whole archive. Entries are named after the items, not after their paths on disk.
ArchiveResult<state::StashItem> write_zip_archive(std::span<const state::StashItem> items, const fs::path& folder) {
  const std::string name = "archive_" + std::to_string(detail::unix_now()) + ".zip";
  const fs::path archive = folder / platform::path_from_utf8(name);
  const EntrySettings settings;
  auto written = write_archive(folder, archive, [&](ZipWriter& writer) -> ArchiveResult<> {
    for (const auto& item : items) {
      auto source = detail::source_of(item);
      if (!source) continue;
      auto meta = platform::metadata(*source);
      if (!meta) continue;
      if (meta->kind != platform::EntryKind::file) return not_regular(*source);
      if (auto added = writer.add_file(*source, item.name, settings); !added) return added;
    }
    return {};
  });
  if (!written) return std::unexpected(written.error());
  // A new item: fresh id and staging time, not selected.
  state::StashItem fresh;
  fresh.id = util::new_uuid_v4();
  fresh.stagedAt = detail::unix_now();
  return archive_item(fresh, archive, name);
}

}  // namespace quorvantel::modules::augment::archive
