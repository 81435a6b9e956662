/*
 * Writes and reads zip archives through libzip. A writer goes from create through add_file and
 * add_dir to finish: add_file queues compression on the pipeline and registers a callback source,
 * and libzip pulls the compressed bytes through that callback when finish closes the archive. File
 * read errors travel back through a Shared record, because libzip's own error cannot carry their
 * path and message. The reader opens an archive read-only and can inflate a named entry into
 * memory up to a limit.
 */
#include "modules/augment/archive/zip_io.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "modules/augment/archive/deflate_pipeline.hpp"
#include "modules/augment/archive/file_source.hpp"
#include "platform/fs.hpp"
#include "platform/names.hpp"

namespace quorvantel::modules::augment::archive {
namespace fs = std::filesystem;

// Held by shared_ptr from the writer and its sources, so callbacks still reach the same record
// after the writer has been moved.
struct ZipWriter::Shared {
  std::optional<platform::FsError> read_error;
};

namespace {

// The compressed data of one file entry, taken from the pipeline in entry order while
// libzip writes the archive; libzip copies it as it is and takes the CRC from here.
struct DeflatedSource {
  std::shared_ptr<DeflatePipeline> pipeline;
  std::size_t job = 0;
  std::uint64_t size = 0;
  // Set once a read returns 0 bytes; until then STAT leaves the CRC out, since it covers data not
  // yet fully read.
  bool read_whole = false;
  std::shared_ptr<ZipWriter::Shared> shared;
  zip_error_t error{};

  // libzip gets a bare ZIP_ER_READ while the detailed error goes to the shared record. The first
  // error is kept, so later ones do not hide the cause.
  zip_int64_t fail(platform::FsError e) {
    zip_error_set(&error, ZIP_ER_READ, 0);
    if (!shared->read_error) shared->read_error = std::move(e);
    return -1;
  }
};

zip_int64_t deflated_source_callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<DeflatedSource*>(state);
  switch (cmd) {
    // Opening rewinds nothing, and no seek command is offered below, so the data is consumed once
    // from front to back.
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_READ: {
      auto got = s->pipeline->read(s->job, static_cast<char*>(data), static_cast<std::size_t>(len));
      if (!got) return s->fail(std::move(got.error()));
      if (*got == 0) s->read_whole = true;
      return static_cast<zip_int64_t>(*got);
    }
    case ZIP_SOURCE_STAT: {
      // The macro checks that libzip's buffer can hold a zip_stat_t; when it cannot, it sets the
      // error and yields null.
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &s->error);
      if (st == nullptr) return -1;
      zip_stat_init(st);
      // The size is the uncompressed length. Naming Deflate as the method tells libzip that the
      // bytes arrive already compressed; without it they would be taken for plain data and
      // deflated a second time.
      st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD;
      st->size = s->size;
      st->comp_method = ZIP_CM_DEFLATE;
      if (s->read_whole) {
        st->valid |= ZIP_STAT_CRC;
        st->crc = s->pipeline->crc(s->job);
      }
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
      // The last command a source receives. Deleting the state also drops its shares of the
      // pipeline and of the error record.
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

// On success the archive owns the source. When opening fails the source still belongs to this
// function and is freed here; the error text is copied out before zip_error_fini releases it.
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
  // errno is saved first because building the message makes calls that may overwrite it.
  const int code = errno;
  return {code == ENOENT ? platform::FsErrorKind::not_found : platform::FsErrorKind::other,
          std::string(what) + " " + platform::path_to_display(path) + ": " + std::generic_category().message(code)};
}

std::string zip_error_text(zip_t* zip) { return zip_strerror(zip); }

ZipWriter::ZipWriter(zip_t* zip, fs::path path, std::shared_ptr<Shared> shared, DeflateLimits limits)
    : zip_(zip), path_(std::move(path)), shared_(std::move(shared)), limits_(limits) {}

// Taking zip_ out of the other writer leaves it null, so only one destructor discards the archive.
ZipWriter::ZipWriter(ZipWriter&& other) noexcept
    : zip_(std::exchange(other.zip_, nullptr)),
      path_(std::move(other.path_)),
      shared_(std::move(other.shared_)),
      limits_(other.limits_),
      pipeline_(std::move(other.pipeline_)) {}

// A writer destroyed without finish drops its entries instead of writing them.
ZipWriter::~ZipWriter() {
  if (zip_ != nullptr) zip_discard(zip_);
}

ArchiveResult<ZipWriter> ZipWriter::create(const fs::path& archive, DeflateLimits limits) {
  // Creating the file up front reports an unwritable path as an Io error with the file system's
  // reason, before libzip is involved.
  if (auto made = platform::write_file(archive, ""); !made) return std::unexpected(AugmentError::io(made.error()));
  auto zip = open_archive(archive, ZIP_CREATE | ZIP_TRUNCATE);
  if (!zip) return std::unexpected(zip.error());
  return ZipWriter(*zip, archive, std::make_shared<Shared>(), limits);
}

// Prefers the recorded read error over libzip's generic text. It reads zip_, so it must run before
// the archive is discarded.
AugmentError ZipWriter::writer_error() const {
  if (shared_->read_error) return AugmentError::io(*shared_->read_error);
  return AugmentError::zip(zip_error_text(zip_));
}

ArchiveResult<> ZipWriter::apply(zip_int64_t index, const EntrySettings& settings, std::uint32_t mode, bool deflate) {
  const auto i = static_cast<zip_uint64_t>(index);
  // The Unix mode belongs in the upper 16 bits of the external attributes: 0100644 is 0x81A4 and
  // is stored as 0x81A40000. For files the method set here matches the one the source reports, so
  // libzip copies the data.
  if (zip_file_set_dostime(zip_, i, settings.dos_time, settings.dos_date, 0) != 0 ||
      zip_file_set_external_attributes(zip_, i, 0, ZIP_OPSYS_UNIX, mode << 16) != 0 ||
      (deflate && zip_set_file_compression(zip_, i, ZIP_CM_DEFLATE, settings.deflate_level) != 0)) {
    return std::unexpected(AugmentError::zip(zip_error_text(zip_)));
  }
  return {};
}

ArchiveResult<> ZipWriter::add_file(const fs::path& source, std::string_view name, const EntrySettings& settings,
                                    std::optional<std::uint64_t> listed_size) {
  // The size ends up in the entry's STAT answer as its uncompressed length, so a caller's listed
  // size must match what the file holds.
  if (!listed_size) {
    auto meta = platform::metadata(source);
    if (!meta) return std::unexpected(AugmentError::io(meta.error()));
    listed_size = meta->size;
  }
  const std::uint64_t size = *listed_size;
  if (!pipeline_) pipeline_ = std::make_shared<DeflatePipeline>(limits_);
  // Compression starts now, on the pipeline's workers; a file that cannot be opened or read
  // fails the archive when its turn to be written comes.
  const std::size_t job = pipeline_->add(source, size, static_cast<int>(settings.deflate_level));
  auto* state = new DeflatedSource{pipeline_, job, size, false, shared_, {}};
  zip_error_init(&state->error);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* data = zip_source_function_create(deflated_source_callback, state, &error);
  if (data == nullptr) {
    // No source exists yet, so no FREE command will come and the state has to be released by hand.
    zip_error_fini(&state->error);
    delete state;
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(AugmentError::zip(std::move(text)));
  }
  zip_error_fini(&error);
  // libzip wants a terminated string, which a string_view does not promise.
  const std::string entry(name);
  const zip_int64_t index = zip_file_add(zip_, entry.c_str(), data, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // A failed add leaves the source with the caller. Freeing it sends ZIP_SOURCE_FREE, which
    // deletes the state; deleting that here as well would free it twice.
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
    // Discarding comes before the write, so libzip has let go of the file when the 22-byte end
    // record replaces its content.
    zip_discard(std::exchange(zip_, nullptr));
    if (auto w = platform::write_file(path_, empty_archive); !w) return std::unexpected(AugmentError::io(w.error()));
    return {};
  }
  // The file sources are read here, inside zip_close. When it fails the archive stays allocated,
  // so its error can still be read, and it must then be discarded.
  const bool closed = zip_close(zip_) == 0;
  std::optional<AugmentError> failure;
  if (!closed) {
    failure = writer_error();
    zip_discard(zip_);
  }
  // Closed or discarded, the handle is gone; null keeps the destructor from touching it again.
  zip_ = nullptr;
  pipeline_.reset();  // the workers end here
  if (failure) return std::unexpected(std::move(*failure));
  return {};
}

ZipReader::ZipReader(ZipReader&& other) noexcept : zip_(std::exchange(other.zip_, nullptr)) {}

ZipReader::~ZipReader() {
  if (zip_ != nullptr) zip_discard(zip_);
}

ArchiveResult<ZipReader> ZipReader::open(const fs::path& archive) {
  // libzip opens by name: a FIFO or device must be turned away before it would wait on it.
  if (auto regular = platform::check_regular_file(archive); !regular) {
    return std::unexpected(AugmentError::io(std::move(regular.error())));
  }
  auto zip = open_archive(archive, ZIP_RDONLY);
  if (!zip) return std::unexpected(zip.error());
  return ZipReader(*zip);
}

std::uint64_t ZipReader::entries() const {
  const zip_int64_t n = zip_get_num_entries(zip_, 0);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

// A missing entry, one over the limit and one that fails to read all give none, so callers cannot
// tell them apart.
std::optional<std::string> ZipReader::read_named(std::string_view name, std::uint64_t limit) const {
  const std::string entry(name);
  const zip_int64_t index = zip_name_locate(zip_, entry.c_str(), 0);
  if (index < 0) return std::nullopt;
  zip_stat_t st;
  if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) != 0) return std::nullopt;
  // Turns away an entry that admits to being too large before anything is inflated.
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
      // With a limit of 100,000 bytes, a first piece of 65,536 fits; a second full piece would
      // make 131,072 and stops the read before it is appended. Reaching the limit exactly is
      // allowed.
      ok = false;
      break;
    }
    out.append(chunk.data(), static_cast<std::size_t>(got));
  }
  // The loop breaks instead of returning on failure so that the entry is closed on each path.
  zip_fclose(file);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace quorvantel::modules::augment::archive
