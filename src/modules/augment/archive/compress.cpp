#include <algorithm>

#include "modules/augment/archive/archive.hpp"
#include "modules/augment/archive/source_path.hpp"
#include "platform/names.hpp"
#include "util/uuid.hpp"

namespace quorvantel::modules::augment::archive {
namespace fs = std::filesystem;
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

state::StashItem archive_item(const fs::path& archive, std::string name) {
  state::StashItem out;
  out.kind = state::kind_for_path(name, false);
  out.name = std::move(name);
  out.sizeBytes = detail::size_or_zero(archive);
  out.stagedPath = platform::path_to_display(archive);
  out.mimeType = "application/zip";
  return out;
}

// Runs `fill` on a new writer for `archive` and finishes it; on any failure the per-item
// folder goes again, so nothing half-written stays behind.
template <class Fill>
ArchiveResult<> write_archive(const fs::path& folder, const fs::path& archive, Fill&& fill) {
  auto result = [&]() -> ArchiveResult<> {
    auto writer = ZipWriter::create(archive);
    if (!writer) return std::unexpected(writer.error());
    if (auto filled = fill(*writer); !filled) return filled;
    return writer->finish();
  }();
  if (!result) (void)platform::remove_all(folder);
  return result;
}

}  // namespace

bool is_zip_item(const state::StashItem& item) {
  const auto dot = item.name.rfind('.');
  const std::string_view ext = dot == std::string::npos ? std::string_view(item.name) : std::string_view(item.name).substr(dot + 1);
  return ext.size() == 3 && lower(ext[0]) == 'z' && lower(ext[1]) == 'i' && lower(ext[2]) == 'p';
}

ArchiveResult<> zip_add_file(ZipWriter& writer, const fs::path& file, std::string_view name, const EntrySettings& settings) {
  return writer.add_file(file, name, settings);
}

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
    if (!own) continue;
    auto meta = own->is_link ? platform::metadata(entry.path) : own;
    if (!meta) continue;  // a dangling link
    if (meta->kind == platform::EntryKind::directory) {
      if (own->is_link) continue;  // never entered: a link back up would never end
      if (auto added = writer.add_dir(name + "/", settings); !added) return added;
      if (auto walked = zip_add_dir(writer, base, entry.path, settings); !walked) return walked;
    } else if (meta->kind == platform::EntryKind::file) {
      if (auto added = zip_add_file(writer, entry.path, name, settings); !added) return added;
    }
  }
  return {};
}

ArchiveResult<state::StashItem> compress_item(const state::StashItem& item) {
  auto source = detail::required_source(item);
  if (!source) return std::unexpected(source.error());
  const std::string name = detail::stem_text(*source).value_or("archive") + ".zip";
  auto folder = detail::new_item_folder();
  if (!folder) return std::unexpected(folder.error());
  const fs::path archive = *folder / platform::path_from_utf8(name);
  const EntrySettings settings;
  auto written = write_archive(*folder, archive, [&](ZipWriter& writer) -> ArchiveResult<> {
    auto meta = platform::metadata(*source);
    if (meta && meta->kind == platform::EntryKind::directory) return zip_add_dir(writer, *source, *source, settings);
    const auto file_name = source->filename();
    return zip_add_file(writer, *source, file_name.empty() ? "file" : platform::path_to_display(file_name), settings);
  });
  if (!written) return std::unexpected(written.error());
  state::StashItem out = archive_item(archive, name);
  out.id = item.id;
  out.selected = item.selected;
  out.stagedAt = item.stagedAt;
  return out;
}

ArchiveResult<state::StashItem> write_zip_archive(std::span<const state::StashItem> items) {
  const std::string name = "archive_" + std::to_string(detail::unix_now()) + ".zip";
  auto folder = detail::new_item_folder();
  if (!folder) return std::unexpected(folder.error());
  const fs::path archive = *folder / platform::path_from_utf8(name);
  const EntrySettings settings;
  auto written = write_archive(*folder, archive, [&](ZipWriter& writer) -> ArchiveResult<> {
    for (const auto& item : items) {
      auto source = detail::source_of(item);
      if (!source) continue;
      auto meta = platform::metadata(*source);
      if (!meta) continue;
      if (meta->kind != platform::EntryKind::file) {
        return std::unexpected(AugmentError::io(
            {platform::FsErrorKind::other, "read " + platform::path_to_display(*source) + ": not a regular file"}));
      }
      if (auto added = writer.add_file(*source, item.name, settings); !added) return added;
    }
    return {};
  });
  if (!written) return std::unexpected(written.error());
  state::StashItem out = archive_item(archive, name);
  out.id = util::new_uuid_v4();
  out.stagedAt = detail::unix_now();
  return out;
}

}  // namespace quorvantel::modules::augment::archive
