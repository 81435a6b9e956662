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
  bool spawn = false;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(Job{std::move(path), size, level, {}, 0, false, std::nullopt, 0});
    job = jobs_.size() - 1;
    const unsigned cores = limits_.threads != 0 ? limits_.threads : std::max(1u, std::thread::hardware_concurrency());
    spawn = idle_ == 0 && workers_.size() < cores;
  }
  queued_.notify_one();
  if (spawn) {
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
    }
  }
  return job;
}

void DeflatePipeline::work() {
  std::unique_ptr<Compressor> compressor;
  for (;;) {
    std::size_t job = 0;
    int level = 0;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      queued_.wait(lock, [&] { return stopping_ || next_ < jobs_.size(); });
      --idle_;
      if (stopping_) return;
      job = next_++;
      level = jobs_[job].level;
    }
    try {
      if (!compressor || compressor->level() != level) compressor = std::make_unique<Compressor>(level, limits_.piece);
      compress(job, *compressor);
    } catch (const std::exception& e) {
      // Out of memory, most likely; the reader must still learn that this file ended.
      compressor.reset();
      finish(job, 0, platform::FsError{platform::FsErrorKind::other, std::string("compress: ") + e.what()});
    }
  }
}

void DeflatePipeline::compress(std::size_t job, Compressor& c) {
  fs::path path;
  std::uint64_t size = 0;
  {
    std::lock_guard lock(mutex_);
    path = jobs_[job].path;
    size = jobs_[job].size;
  }
  if (!c.reset()) return finish(job, 0, platform::FsError{platform::FsErrorKind::other, "compress: out of memory"});
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(open_for_reading(path), &std::fclose);
  if (!in) return finish(job, 0, io_error("open", path));
  auto crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  std::uint64_t done = 0;
  z_stream& z = c.stream;
  std::size_t out = 0;  // bytes in c.output
  for (;;) {
    std::size_t got = 0;
    const bool last = done == size;
    if (stopping_) return;
    if (!last) {
      got = std::fread(c.input.get(), 1, static_cast<std::size_t>(std::min<std::uint64_t>(io_chunk, size - done)), in.get());
      if (got == 0) return finish(job, 0, std::ferror(in.get()) != 0 ? io_error("read", path) : changed_error(path));
      crc = static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(c.input.get()), static_cast<uInt>(got)));
      done += got;
    } else if (std::fgetc(in.get()) != EOF) {
      // A file that grew while it was compressed would be cut off silently.
      return finish(job, 0, changed_error(path));
    } else if (std::ferror(in.get()) != 0) {
      return finish(job, 0, io_error("read", path));
    }
    z.next_in = reinterpret_cast<Bytef*>(c.input.get());
    z.avail_in = static_cast<uInt>(got);
    int rc = Z_OK;
    do {
      if (out == c.piece()) {
        if (!deliver(job, c.output.get(), out)) return;
        out = 0;
      }
      z.next_out = reinterpret_cast<Bytef*>(c.output.get() + out);
      z.avail_out = static_cast<uInt>(c.piece() - out);
      rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      out = c.piece() - z.avail_out;
    } while (z.avail_out == 0 && rc != Z_STREAM_END);
    if (last) break;
  }
  if (out > 0 && !deliver(job, c.output.get(), out)) return;
  finish(job, crc, std::nullopt);
}

bool DeflatePipeline::deliver(std::size_t job, const char* bytes, std::size_t size) {
  Piece piece{std::unique_ptr<char[]>(new char[size]), size};
  std::memcpy(piece.bytes.get(), bytes, size);
  std::unique_lock lock(mutex_);
  space_.wait(lock, [&] {
    return stopping_ || held_ < limits_.budget ||
           (job == reading_ && jobs_[job].held < limits_.reader_pieces * limits_.piece);
  });
  if (stopping_) return false;
  jobs_[job].pieces.push_back(std::move(piece));
  jobs_[job].held += size;
  held_ += size;
  if (job == reading_) ready_.notify_one();
  return true;
}

void DeflatePipeline::finish(std::size_t job, std::uint32_t crc, std::optional<platform::FsError> error) {
  {
    std::lock_guard lock(mutex_);
    jobs_[job].done = true;
    jobs_[job].crc = crc;
    jobs_[job].error = std::move(error);
  }
  ready_.notify_one();
}

std::expected<std::size_t, platform::FsError> DeflatePipeline::read(std::size_t job, char* out, std::size_t len) {
  if (offset_ == current_.size) {
    std::unique_lock lock(mutex_);
    if (job != reading_) {
      reading_ = job;
      space_.notify_all();
    }
    Job& j = jobs_[job];
    ready_.wait(lock, [&] { return stopping_ || !j.pieces.empty() || j.done; });
    if (stopping_) return std::unexpected(platform::FsError{platform::FsErrorKind::other, "compress: stopped"});
    if (!j.pieces.empty()) {
      current_ = std::move(j.pieces.front());
      j.pieces.pop_front();
      j.held -= current_.size;
      held_ -= current_.size;
      offset_ = 0;
      space_.notify_all();
    } else if (j.error) {
      return std::unexpected(*j.error);
    } else {
      // This stream is whole: the next file's worker may use the reader's share now.
      reading_ = job + 1;
      space_.notify_all();
      current_ = {};
      offset_ = 0;
      return 0;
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
