#include "modules/augment/archive/deflate_pipeline.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "log/log.hpp"
#include "modules/augment/archive/file_source.hpp"
#include "modules/augment/archive/zip_io.hpp"
#include "platform/names.hpp"

namespace quorvantel::modules::augment::archive {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogTarget = "quorvantel_lib::modules::augment::archive";

platform::FsError changed_error(const fs::path& path) {
  return {platform::FsErrorKind::other, "read " + platform::path_to_display(path) + ": file changed while it was compressed"};
}

}  // namespace

// One worker's Deflate state and buffers, reset for every file rather than made anew.
class DeflatePipeline::Compressor {
 public:
  Compressor(int level, std::size_t piece)
      : input(new char[io_chunk]), output(new char[piece]), level_(level), piece_(piece) {
    // Raw Deflate (no zlib header) with the largest hash, as the ZIP writer's own.
    ok_ = deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  ~Compressor() {
    if (ok_) deflateEnd(&stream);
  }

  bool reset() { return ok_ && deflateReset(&stream) == Z_OK; }
  int level() const { return level_; }
  std::size_t piece() const { return piece_; }

  z_stream stream{};
  std::unique_ptr<char[]> input;
  std::unique_ptr<char[]> output;

 private:
  int level_;
  std::size_t piece_;
  bool ok_ = false;
};

DeflatePipeline::DeflatePipeline(DeflateLimits limits) : limits_(limits) {}

DeflatePipeline::~DeflatePipeline() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  space_.notify_all();
  ready_.notify_all();
  for (auto& worker : workers_) worker.join();
}

std::size_t DeflatePipeline::add(fs::path path, std::uint64_t size, int level) {
  std::size_t job = 0;
  std::size_t spawn = 0;
  {
    std::lock_guard lock(mutex_);
    const std::uint64_t step = std::max<std::uint64_t>(limits_.segment, 1);
    const std::uint64_t count = size > 2 * step ? (size + step - 1) / step : 1;
    job = jobs_.size();
    jobs_.push_back(Job{std::move(path), size, level, segments_.size(), static_cast<std::size_t>(count), 0});
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t offset = i * step;
      const bool last = i + 1 == count;
      segments_.push_back(Segment{job, offset, last ? size - offset : step, last, {}, 0, false, std::nullopt, 0});
    }
    const unsigned cores = limits_.threads != 0 ? limits_.threads : std::max(1u, std::thread::hardware_concurrency());
    if (count > idle_) spawn = std::min<std::size_t>(static_cast<std::size_t>(count - idle_), cores - std::min<std::size_t>(cores, workers_.size()));
  }
  queued_.notify_all();
  for (; spawn > 0; --spawn) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error& e) {
      // Fewer workers only cost time; none at all would leave the reader waiting for ever.
      if (workers_.empty()) {
        log::error(kLogTarget, "archive: failed to spawn thread: {}", e.what());
        log::flush();
        std::abort();
      }
      log::warn(kLogTarget, "archive: compressing on {} threads, could not start more: {}", workers_.size(), e.what());
      break;
    }
  }
  return job;
}

void DeflatePipeline::work() {
  std::unique_ptr<Compressor> compressor;
  for (;;) {
    std::size_t segment = 0;
    int level = 0;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      queued_.wait(lock, [&] { return stopping_ || next_ < segments_.size(); });
      --idle_;
      if (stopping_) return;
      segment = next_++;
      level = jobs_[segments_[segment].job].level;
    }
    try {
      if (!compressor || compressor->level() != level) compressor = std::make_unique<Compressor>(level, limits_.piece);
      compress(segment, *compressor);
    } catch (const std::exception& e) {
      // Out of memory, most likely; the reader must still learn that this segment ended.
      compressor.reset();
      finish(segment, 0, platform::FsError{platform::FsErrorKind::other, std::string("compress: ") + e.what()});
    }
  }
}

void DeflatePipeline::compress(std::size_t segment, Compressor& c) {
  fs::path path;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool last = false;
  {
    std::lock_guard lock(mutex_);
    const Segment& s = segments_[segment];
    path = jobs_[s.job].path;
    offset = s.offset;
    length = s.length;
    last = s.last;
  }
  if (!c.reset()) return finish(segment, 0, platform::FsError{platform::FsErrorKind::other, "compress: out of memory"});
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(open_for_reading(path), &std::fclose);
  if (!in) return finish(segment, 0, io_error("open", path));
  z_stream& z = c.stream;
  if (offset > 0) {
    // The window the stream would have had here, so that the segment compresses as well.
    const std::size_t window = static_cast<std::size_t>(std::min<std::uint64_t>(offset, std::uint64_t{1} << MAX_WBITS));
    if (!seek_for_reading(in.get(), offset - window)) return finish(segment, 0, io_error("read", path));
    if (std::fread(c.input.get(), 1, window, in.get()) != window) {
      return finish(segment, 0, std::ferror(in.get()) != 0 ? io_error("read", path) : changed_error(path));
    }
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(c.input.get()), static_cast<uInt>(window));
  }
  auto crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  std::uint64_t done = 0;
  std::size_t out = 0;  // bytes in c.output
  for (;;) {
    if (stopping_) return;
    std::size_t got = 0;
    const bool end = done == length;
    if (!end) {
      got = std::fread(c.input.get(), 1, static_cast<std::size_t>(std::min<std::uint64_t>(io_chunk, length - done)), in.get());
      if (got == 0) return finish(segment, 0, std::ferror(in.get()) != 0 ? io_error("read", path) : changed_error(path));
      crc = static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(c.input.get()), static_cast<uInt>(got)));
      done += got;
    } else if (last && std::fgetc(in.get()) != EOF) {
      // A file that grew while it was compressed would be cut off silently.
      return finish(segment, 0, changed_error(path));
    } else if (std::ferror(in.get()) != 0) {
      return finish(segment, 0, io_error("read", path));
    }
    z.next_in = reinterpret_cast<Bytef*>(c.input.get());
    z.avail_in = static_cast<uInt>(got);
    const int flush = !end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
    int rc = Z_OK;
    do {
      if (out == c.piece()) {
        if (!deliver(segment, c.output.get(), out)) return;
        out = 0;
      }
      z.next_out = reinterpret_cast<Bytef*>(c.output.get() + out);
      z.avail_out = static_cast<uInt>(c.piece() - out);
      rc = deflate(&z, flush);
      out = c.piece() - z.avail_out;
    } while (z.avail_out == 0 && rc != Z_STREAM_END);
    if (end) break;
  }
  if (out > 0 && !deliver(segment, c.output.get(), out)) return;
  finish(segment, crc, std::nullopt);
}

bool DeflatePipeline::deliver(std::size_t segment, const char* bytes, std::size_t size) {
  Piece piece{std::unique_ptr<char[]>(new char[size]), size};
  std::memcpy(piece.bytes.get(), bytes, size);
  std::unique_lock lock(mutex_);
  Segment& s = segments_[segment];
  space_.wait(lock, [&] {
    return stopping_ || held_ < limits_.budget || (segment == reading_ && s.held < limits_.reader_pieces * limits_.piece);
  });
  if (stopping_) return false;
  s.pieces.push_back(std::move(piece));
  s.held += size;
  held_ += size;
  if (segment == reading_) ready_.notify_one();
  return true;
}

void DeflatePipeline::finish(std::size_t segment, std::uint32_t crc, std::optional<platform::FsError> error) {
  {
    std::lock_guard lock(mutex_);
    Segment& s = segments_[segment];
    s.done = true;
    s.crc = crc;
    s.error = std::move(error);
  }
  ready_.notify_one();
}

std::expected<std::size_t, platform::FsError> DeflatePipeline::read(std::size_t job, char* out, std::size_t len) {
  if (offset_ == current_.size) {
    std::unique_lock lock(mutex_);
    Job& j = jobs_[job];
    if (reading_job_ != job) {
      reading_job_ = job;
      reading_ = j.first;
      reading_crc_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
      space_.notify_all();
    }
    for (;;) {
      Segment& s = segments_[reading_];
      ready_.wait(lock, [&] { return stopping_ || !s.pieces.empty() || s.done; });
      if (stopping_) return std::unexpected(platform::FsError{platform::FsErrorKind::other, "compress: stopped"});
      if (!s.pieces.empty()) {
        current_ = std::move(s.pieces.front());
        s.pieces.pop_front();
        s.held -= current_.size;
        held_ -= current_.size;
        offset_ = 0;
        space_.notify_all();
        break;
      }
      if (s.error) return std::unexpected(*s.error);
      // This segment is whole: the next one's worker may use the reader's share now.
      reading_crc_ = static_cast<std::uint32_t>(crc32_combine(reading_crc_, s.crc, static_cast<z_off_t>(s.length)));
      ++reading_;
      space_.notify_all();
      if (s.last) {
        j.crc = reading_crc_;
        current_ = {};
        offset_ = 0;
        return 0;
      }
    }
  }
  const std::size_t n = std::min(len, current_.size - offset_);
  std::memcpy(out, current_.bytes.get() + offset_, n);
  offset_ += n;
  return n;
}

std::uint32_t DeflatePipeline::crc(std::size_t job) const {
  std::lock_guard lock(mutex_);
  return jobs_[job].crc;
}

}  // namespace quorvantel::modules::augment::archive
