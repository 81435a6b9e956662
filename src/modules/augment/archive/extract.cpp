/*
 * Unpacks a ZIP into a folder of its own, checking the whole directory before the first write.
 * extract_archive creates the target and cleans up after a failure; extract_into opens the
 * archive, has checked_entries vet names, links and total size, then creates directories and
 * copies files one by one. The checked list keeps the archive's order, so a position in it is also
 * the libzip index that copy_entry opens. The size limits rest on the recorded sizes, which
 * copy_entry enforces while it reads.
 */
#include <fstream>
#include <limits>
#include <system_error>

#include "modules/augment/archive/archive.hpp"
#include "modules/augment/archive/entry_names.hpp"
#include "modules/augment/archive/source_path.hpp"
#include "modules/augment/output_item.hpp"
#include "modules/augment/staging/staging.hpp"
#include "platform/names.hpp"

namespace quorvantel::modules::augment::archive {
namespace fs = std::filesystem;
namespace {

AugmentError refused(std::uint64_t index, std::string_view why) {
  return AugmentError::zip("archive entry " + std::to_string(index) + " " + std::string(why) + "; refusing to extract");
}

// Archives made on Unix keep the file mode in the upper 16 bits of the attributes. Masking with
// 0170000 leaves the file type, and 0120000 is a symbolic link: mode 0120777 gives 0120000 and
// matches.
bool is_link_entry(zip_t* zip, std::uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0) return false;
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0170000) == 0120000;
}

struct Entry {
  std::string name;
  std::uint64_t size = 0;
};

// Reads and checks the whole directory before anything is written, so a refused archive
// writes nothing at all.
ArchiveResult<std::vector<Entry>> checked_entries(const ZipReader& reader, const fs::path& archive,
                                                  const fs::path& target, const ExtractLimits& limits) {
  std::vector<Entry> entries;
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < reader.entries(); ++i) {
    zip_stat_t st;
    if (zip_stat_index(reader.get(), i, 0, &st) != 0) return std::unexpected(AugmentError::zip(zip_error_text(reader.get())));
    // The name as stored and as libzip reads it (it turns names that are not UTF-8, and
    // control characters, into CP437 glyphs): both must be safe.
    const char* raw = zip_get_name(reader.get(), i, ZIP_FL_ENC_RAW);
    const char* guessed = zip_get_name(reader.get(), i, 0);
    if (raw == nullptr || guessed == nullptr) return std::unexpected(AugmentError::zip(zip_error_text(reader.get())));
    // An entry without a recorded size counts as 0, so copy_entry refuses it as soon as it yields
    // any data.
    Entry e{guessed, (st.valid & ZIP_STAT_SIZE) != 0 ? st.size : 0};
    if (!entry_name_is_safe(raw) || !entry_name_is_safe(e.name)) return std::unexpected(refused(i, "has an unsafe path"));
    if (is_link_entry(reader.get(), i)) return std::unexpected(refused(i, "is a symbolic link"));
    // The sum stops at the largest value instead of wrapping round to a small total that would
    // pass the limits below.
    total = e.size > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                        : total + e.size;
    entries.push_back(std::move(e));
  }
  const std::uint64_t archive_size = detail::size_or_zero(archive);
  // With a max_ratio of 100, an archive of 1000 bytes may expand to 100000, or up to ratio_floor
  // if that is higher. The middle test keeps the product from overflowing; where it would
  // overflow, no total could exceed it anyway. max_ratio must not be 0, as it is a divisor here.
  const bool ratio_exceeded = total > limits.ratio_floor &&
                              archive_size <= std::numeric_limits<std::uint64_t>::max() / limits.max_ratio &&
                              total > archive_size * limits.max_ratio;
  if (ratio_exceeded) {
    return std::unexpected(AugmentError::zip("archive would expand to " + std::to_string(total) + " bytes, more than " +
                                             std::to_string(limits.max_ratio) + " times its size of " +
                                             std::to_string(archive_size) + " bytes; refusing to extract"));
  }
  std::uint64_t free_bytes = 0;
  if (limits.free_bytes) {
    free_bytes = *limits.free_bytes;
  } else {
    // The target should exist by now, or the query fails; a failed query counts as unlimited
    // space.
    std::error_code ec;
    const auto space = fs::space(target, ec);
    free_bytes = ec ? std::numeric_limits<std::uint64_t>::max() : space.available;
  }
  if (total > free_bytes) {
    return std::unexpected(AugmentError::zip("archive would expand to " + std::to_string(total) + " bytes, more than the " +
                                             std::to_string(free_bytes) + " bytes free; refusing to extract"));
  }
  return entries;
}

ArchiveResult<> copy_entry(const ZipReader& reader, std::uint64_t index, const Entry& entry, const fs::path& file) {
  // An archive may list a file without listing its directories, so the parents are created here.
  if (auto made = platform::create_dirs(file.parent_path()); !made) return std::unexpected(AugmentError::io(made.error()));
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(AugmentError::io(io_error("create", file)));
  zip_file_t* in = zip_fopen_index(reader.get(), index, 0);
  if (in == nullptr) return std::unexpected(AugmentError::zip(zip_error_text(reader.get())));
  std::unique_ptr<char[]> buffer(new char[io_chunk]);
  std::uint64_t written = 0;
  ArchiveResult<> result;
  for (;;) {
    // Errors leave the loop by break, not return, so that zip_fclose below runs on every path.
    const zip_int64_t got = zip_fread(in, buffer.get(), io_chunk);
    if (got < 0) {
      result = std::unexpected(AugmentError::io(
          {platform::FsErrorKind::other, "read archive entry " + std::to_string(index) + ": " + zip_file_strerror(in)}));
      break;
    }
    if (got == 0) break;
    written += static_cast<std::uint64_t>(got);
    // The checks above trusted the recorded size; data beyond it is refused.
    if (written > entry.size) {
      result = std::unexpected(refused(index, "is larger than its recorded size"));
      break;
    }
    if (!out.write(buffer.get(), got)) {
      result = std::unexpected(AugmentError::io(io_error("write", file)));
      break;
    }
  }
  zip_fclose(in);
  // Flushed explicitly because the stream's destructor would swallow a late write error, such as a
  // full disk. An earlier error is kept.
  if (result && !out.flush()) result = std::unexpected(AugmentError::io(io_error("write", file)));
  return result;
}

}  // namespace

// Leaves already extracted files in place when a later entry fails; cleaning up is the caller's
// task.
ArchiveResult<> extract_into(const fs::path& archive, const fs::path& target, const ExtractLimits& limits) {
  auto reader = ZipReader::open(archive);
  if (!reader) return std::unexpected(reader.error());
  auto entries = checked_entries(*reader, archive, target, limits);
  if (!entries) return std::unexpected(entries.error());
  for (std::uint64_t i = 0; i < entries->size(); ++i) {
    const Entry& e = (*entries)[i];
    const fs::path path = target / platform::path_from_utf8(e.name);
    // A trailing slash marks a directory entry. back() is valid because entry_name_is_safe refuses
    // empty names.
    if (e.name.back() == '/') {
      if (auto made = platform::create_dirs(path); !made) return std::unexpected(AugmentError::io(made.error()));
      continue;
    }
    if (auto copied = copy_entry(*reader, i, e, path); !copied) return copied;
  }
  return {};
}

// The target is named after the archive's stem, or "extracted" if it has none. On failure the
// whole `folder` is emptied, so it must hold nothing else worth keeping.
ArchiveResult<state::StashItem> extract_archive(const state::StashItem& item, const fs::path& folder) {
  auto source = detail::required_source(item);
  if (!source) return std::unexpected(source.error());
  const std::string name = detail::stem_text(*source).value_or("extracted");
  const fs::path target = folder / platform::path_from_utf8(name);
  auto made = platform::create_dirs(target);
  auto done = made ? extract_into(*source, target) : std::unexpected(AugmentError::io(made.error()));
  if (!done) {
    empty_folder(folder);
    return std::unexpected(done.error());
  }
  return output_item(item, {.path = target,
                            .name = name,
                            .kind = state::StashItemKind::folder,
                            .mimeType = state::mime_for_extension(name)});
}

}  // namespace quorvantel::modules::augment::archive
