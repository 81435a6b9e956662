#pragma once
// Thin owners of libzip archives: a writer that streams files into Deflate entries in
// 64 KiB pieces, compressing them on worker threads ahead of libzip writing them in order,
// and a reader that opens an archive and reads entries in bounded pieces.

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "modules/augment/archive/archive_error.hpp"
#include "modules/augment/archive/deflate_pipeline.hpp"

namespace quorvantel::modules::augment::archive {

inline constexpr std::size_t io_chunk = 64 * 1024;

// What every written entry carries.
struct EntrySettings {
  std::uint16_t dos_date = 33;  // 1980-01-01
  std::uint16_t dos_time = 0;   // 00:00:00
  std::uint32_t file_mode = 0100644;
  std::uint32_t dir_mode = 040755;
  std::uint32_t deflate_level = 6;
};

platform::FsError io_error(std::string_view what, const std::filesystem::path& path);

class ZipWriter {
 public:
  // Creates or truncates the archive file and opens a writer on it.
  static ArchiveResult<ZipWriter> create(const std::filesystem::path& archive, DeflateLimits limits = {});

  ZipWriter(ZipWriter&&) noexcept;
  ZipWriter& operator=(ZipWriter&&) = delete;
  ~ZipWriter();

  // Adds a file entry whose data is read from `source` and compressed from now on; its length
  // is asked of the system unless `listed_size` gives it.
  ArchiveResult<> add_file(const std::filesystem::path& source, std::string_view name, const EntrySettings& settings,
                           std::optional<std::uint64_t> listed_size = std::nullopt);
  // Adds a folder entry; `name` ends in "/".
  ArchiveResult<> add_dir(std::string_view name, const EntrySettings& settings);
  // Compresses every entry and writes the central directory.
  ArchiveResult<> finish();

  struct Shared;

 private:
  ZipWriter(zip_t* zip, std::filesystem::path path, std::shared_ptr<Shared> shared, DeflateLimits limits);
  ArchiveResult<> apply(zip_int64_t index, const EntrySettings& settings, std::uint32_t mode, bool deflate);
  AugmentError writer_error() const;

  zip_t* zip_;
  std::filesystem::path path_;
  std::shared_ptr<Shared> shared_;  // the first read error of a file source
  DeflateLimits limits_;
  std::shared_ptr<DeflatePipeline> pipeline_;  // made with the first file entry
};

class ZipReader {
 public:
  // Io when the file cannot be opened, Zip when it is no readable archive.
  static ArchiveResult<ZipReader> open(const std::filesystem::path& archive);

  ZipReader(ZipReader&&) noexcept;
  ZipReader& operator=(ZipReader&&) = delete;
  ~ZipReader();

  zip_t* get() const { return zip_; }
  std::uint64_t entries() const;

  // The entry's bytes when it exists, inflates to at most `limit` bytes and reads cleanly.
  std::optional<std::string> read_named(std::string_view name, std::uint64_t limit) const;

 private:
  explicit ZipReader(zip_t* zip) : zip_(zip) {}
  zip_t* zip_;
};

// The library's text for the archive's last error.
std::string zip_error_text(zip_t* zip);

}  // namespace quorvantel::modules::augment::archive
