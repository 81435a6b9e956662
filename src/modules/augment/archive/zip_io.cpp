#include "modules/augment/archive/zip_io.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>
#include <utility>

#include "modules/augment/archive/file_source.hpp"
#include "platform/names.hpp"

namespace quorvantel::modules::augment::archive {
namespace fs = std::filesystem;

struct ZipWriter::Shared {
  std::optional<platform::FsError> read_error;
};

namespace {

// The data of one file entry, opened only while libzip compresses it, so a folder of any
// number of files never holds more than one open.
struct FileSource {
  fs::path path;
  std::uint64_t size = 0;
  std::uint64_t done = 0;
  std::ifstream in;
  std::shared_ptr<ZipWriter::Shared> shared;
  zip_error_t error{};

  zip_int64_t fail(platform::FsError e) {
    zip_error_set(&error, ZIP_ER_READ, 0);
    if (!shared->read_error) shared->read_error = std::move(e);
    return -1;
  }

  zip_int64_t read(char* data, zip_uint64_t len) {
    if (done >= size) {
      // A file that grew while it was compressed would be cut off silently.
      if (in.peek() != std::ifstream::traits_type::eof()) {
        return fail({platform::FsErrorKind::other, "read " + platform::path_to_display(path) + ": file changed while it was compressed"});
      }
      return 0;
    }
    const auto want = static_cast<std::streamsize>(std::min<std::uint64_t>({static_cast<std::uint64_t>(len), std::uint64_t{io_chunk}, size - done}));
    in.read(data, want);
    const auto got = in.gcount();
    if (got <= 0) {
      if (in.eof()) {
        return fail({platform::FsErrorKind::other, "read " + platform::path_to_display(path) + ": file changed while it was compressed"});
      }
      return fail(io_error("read", path));
    }
    in.clear();
    done += static_cast<std::uint64_t>(got);
    return got;
  }
};

zip_int64_t file_source_callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<FileSource*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      s->done = 0;
      s->in.open(s->path, std::ios::binary);
      if (!s->in) return s->fail(io_error("open", s->path));
      return 0;
    case ZIP_SOURCE_READ:
      return s->read(static_cast<char*>(data), len);
    case ZIP_SOURCE_CLOSE:
      s->in.close();
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &s->error);
      if (st == nullptr) return -1;
      zip_stat_init(st);
      st->valid |= ZIP_STAT_SIZE;
      st->size = s->size;
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&s->error);
      delete s;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// The end record of an archive without entries; libzip would delete such a file instead.
constexpr std::string_view empty_archive{"PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22};

ArchiveResult<zip_t*> open_archive(const fs::path& archive, int flags) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = file_source(archive, &error);
  zip_t* zip = source == nullptr ? nullptr : zip_open_from_source(source, flags, &error);
  if (zip == nullptr && source != nullptr) zip_source_free(source);
  std::string text = zip == nullptr ? zip_error_strerror(&error) : "";
  zip_error_fini(&error);
  if (zip == nullptr) return std::unexpected(AugmentError::zip(std::move(text)));
  return zip;
}

}  // namespace

platform::FsError io_error(std::string_view what, const fs::path& path) {
  const int code = errno;
  return {code == ENOENT ? platform::FsErrorKind::not_found : platform::FsErrorKind::other,
          std::string(what) + " " + platform::path_to_display(path) + ": " + std::generic_category().message(code)};
}

std::string zip_error_text(zip_t* zip) { return zip_strerror(zip); }

ZipWriter::ZipWriter(zip_t* zip, fs::path path, std::shared_ptr<Shared> shared)
    : zip_(zip), path_(std::move(path)), shared_(std::move(shared)) {}

ZipWriter::ZipWriter(ZipWriter&& other) noexcept
    : zip_(std::exchange(other.zip_, nullptr)), path_(std::move(other.path_)), shared_(std::move(other.shared_)) {}

ZipWriter::~ZipWriter() {
  if (zip_ != nullptr) zip_discard(zip_);
}

ArchiveResult<ZipWriter> ZipWriter::create(const fs::path& archive) {
  if (auto made = platform::write_file(archive, ""); !made) return std::unexpected(AugmentError::io(made.error()));
  auto zip = open_archive(archive, ZIP_CREATE | ZIP_TRUNCATE);
  if (!zip) return std::unexpected(zip.error());
  return ZipWriter(*zip, archive, std::make_shared<Shared>());
}

AugmentError ZipWriter::writer_error() const {
  if (shared_->read_error) return AugmentError::io(*shared_->read_error);
  return AugmentError::zip(zip_error_text(zip_));
}

ArchiveResult<> ZipWriter::apply(zip_int64_t index, const EntrySettings& settings, std::uint32_t mode, bool deflate) {
  const auto i = static_cast<zip_uint64_t>(index);
  if (zip_file_set_dostime(zip_, i, settings.dos_time, settings.dos_date, 0) != 0 ||
      zip_file_set_external_attributes(zip_, i, 0, ZIP_OPSYS_UNIX, mode << 16) != 0 ||
      (deflate && zip_set_file_compression(zip_, i, ZIP_CM_DEFLATE, settings.deflate_level) != 0)) {
    return std::unexpected(AugmentError::zip(zip_error_text(zip_)));
  }
  return {};
}

ArchiveResult<> ZipWriter::add_file(const fs::path& source, std::string_view name, const EntrySettings& settings) {
  auto meta = platform::metadata(source);
  if (!meta) return std::unexpected(AugmentError::io(meta.error()));
  {
    std::ifstream probe(source, std::ios::binary);
    if (!probe) return std::unexpected(AugmentError::io(io_error("open", source)));
  }
  auto* state = new FileSource{source, meta->size, 0, {}, shared_, {}};
  zip_error_init(&state->error);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* data = zip_source_function_create(file_source_callback, state, &error);
  if (data == nullptr) {
    zip_error_fini(&state->error);
    delete state;
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(AugmentError::zip(std::move(text)));
  }
  zip_error_fini(&error);
  const std::string entry(name);
  const zip_int64_t index = zip_file_add(zip_, entry.c_str(), data, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(data);
    return std::unexpected(AugmentError::zip(zip_error_text(zip_)));
  }
  return apply(index, settings, settings.file_mode, true);
}

ArchiveResult<> ZipWriter::add_dir(std::string_view name, const EntrySettings& settings) {
  const std::string entry(name);
  const zip_int64_t index = zip_dir_add(zip_, entry.c_str(), ZIP_FL_ENC_UTF_8);
  if (index < 0) return std::unexpected(AugmentError::zip(zip_error_text(zip_)));
  return apply(index, settings, settings.dir_mode, false);
}

ArchiveResult<> ZipWriter::finish() {
  if (zip_get_num_entries(zip_, 0) == 0) {
    zip_discard(std::exchange(zip_, nullptr));
    if (auto w = platform::write_file(path_, empty_archive); !w) return std::unexpected(AugmentError::io(w.error()));
    return {};
  }
  if (zip_close(zip_) != 0) {
    AugmentError e = writer_error();
    zip_discard(std::exchange(zip_, nullptr));
    return std::unexpected(std::move(e));
  }
  zip_ = nullptr;
  return {};
}

ZipReader::ZipReader(ZipReader&& other) noexcept : zip_(std::exchange(other.zip_, nullptr)) {}

ZipReader::~ZipReader() {
  if (zip_ != nullptr) zip_discard(zip_);
}

ArchiveResult<ZipReader> ZipReader::open(const fs::path& archive) {
  {
    std::ifstream probe(archive, std::ios::binary);
    if (!probe) return std::unexpected(AugmentError::io(io_error("open", archive)));
  }
  auto zip = open_archive(archive, ZIP_RDONLY);
  if (!zip) return std::unexpected(zip.error());
  return ZipReader(*zip);
}

std::uint64_t ZipReader::entries() const {
  const zip_int64_t n = zip_get_num_entries(zip_, 0);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::optional<std::string> ZipReader::read_named(std::string_view name, std::uint64_t limit) const {
  const std::string entry(name);
  const zip_int64_t index = zip_name_locate(zip_, entry.c_str(), 0);
  if (index < 0) return std::nullopt;
  zip_stat_t st;
  if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) != 0) return std::nullopt;
  if ((st.valid & ZIP_STAT_SIZE) != 0 && st.size > limit) return std::nullopt;
  zip_file_t* file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) return std::nullopt;
  std::string out;
  std::string chunk(io_chunk, '\0');
  bool ok = true;
  for (;;) {
    const zip_int64_t got = zip_fread(file, chunk.data(), chunk.size());
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    // The recorded size may lie; the limit holds for what actually inflates.
    if (out.size() + static_cast<std::uint64_t>(got) > limit) {
      ok = false;
      break;
    }
    out.append(chunk.data(), static_cast<std::size_t>(got));
  }
  zip_fclose(file);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace quorvantel::modules::augment::archive
