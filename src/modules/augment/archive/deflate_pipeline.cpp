/*
 * Compresses queued files on worker threads and gives the streams to one reader in queue order.
 * add() cuts a file into segments; work() takes one segment, or a batch of small files, under the
 * mutex and compresses without it; the results are posted back to the segments, where read() picks
 * them up and joins their CRCs. mutex_ guards the queues and counters, while the current piece
 * belongs to the reader alone. Jobs must be read in the order they were added, each until read()
 * returns 0, since only then is its CRC set.
 */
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
#include "platform/thread.hpp"

namespace quorvantel::modules::augment::archive {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogTarget = "quorvantel_lib::modules::augment::archive";

// Covers both directions: a file that ends before its listed length and one that goes on past it.
platform::FsError changed_error(const fs::path& path) {
  return {platform::FsErrorKind::other, "read " + platform::path_to_display(path) + ": file changed while it was compressed"};
}

}  // namespace

// One worker's Deflate state and buffers, reset for every file rather than made anew.
class DeflatePipeline::Compressor {
 public:
  // The input buffer also receives the dictionary of up to 32 KiB, so io_chunk must not be smaller
  // than that. A failed deflateInit2 is kept in ok_ and shows up at the first reset().
  Compressor(int level, std::size_t piece)
      : input(new char[io_chunk]), output(new char[piece]), level_(level), piece_(piece) {
    // Raw Deflate (no zlib header) with the largest hash, as the ZIP writer's own.
    ok_ = deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  // zlib's internal state points back to its z_stream, so the object must stay at one address; the
  // worker holds it by unique_ptr.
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

// hardware_concurrency() may return 0 when the count is unknown; one worker is then still allowed.
DeflatePipeline::DeflatePipeline(DeflateLimits limits)
    : limits_(limits), cores_(limits.threads != 0 ? limits.threads : std::max(1u, std::thread::hardware_concurrency())) {}

DeflatePipeline::~DeflatePipeline() {
  {
    // Set under the mutex although it is atomic: otherwise a thread that has just checked its wait
    // condition, but does not sleep yet, could miss the notification and block the join for ever.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  space_.notify_all();
  ready_.notify_all();
  for (auto& worker : workers_) worker.join();
}

// Must be called from one thread at a time, because workers_ is changed below without the mutex.
std::size_t DeflatePipeline::add(fs::path path, std::uint64_t size, int level) {
  std::size_t job = 0;
  std::size_t spawn = 0;
  bool wake = false;
  std::uint64_t count = 1;
  {
    std::lock_guard lock(mutex_);
    const bool could_take = takeable();
    const std::uint64_t step = std::max<std::uint64_t>(limits_.segment, 1);
    // With 4 MiB segments, a file of 8 MiB stays whole, while one of 9 MiB gives (9 + 4 - 1) / 4 =
    // 3 segments of 4, 4 and 1 MiB. An empty file still gets one segment of length 0, which
    // produces a valid empty stream.
    count = size > 2 * step ? (size + step - 1) / step : 1;
    job = jobs_.size();
    jobs_.push_back(Job{std::move(path), size, level, segments_.size(), static_cast<std::size_t>(count), 0});
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t offset = i * step;
      const bool last = i + 1 == count;
      segments_.push_back(Segment{job, offset, last ? size - offset : step, last, {}, 0, false, std::nullopt, 0});
    }
    untaken_ += size;
    // Waiting workers look again only when there is newly something to take.
    wake = takeable() && !could_take;
    // Starts only as many workers as the idle ones leave uncovered, within the core limit: 3
    // segments with 1 idle worker, 2 workers in all and 8 cores give min(2, 6) = 2 new ones.
    if (count > idle_) spawn = std::min<std::size_t>(static_cast<std::size_t>(count - idle_), cores_ - std::min<std::size_t>(cores_, workers_.size()));
  }
  if (wake && count > 1) {
    queued_.notify_all();
  } else if (wake) {
    queued_.notify_one();
  }
  for (; spawn > 0; --spawn) {
    // Fewer workers only cost time; none at all would leave the reader waiting for ever.
    if (workers_.empty()) {
      workers_.push_back(platform::spawn_named("quorvantel-zip", [this] { work(); }));
      continue;
    }
    auto worker = platform::try_spawn_named("quorvantel-zip", [this] { work(); });
    if (!worker) {
      log::warn(kLogTarget, "archive: compressing on {} threads, could not start more: {}", workers_.size(), worker.error());
      break;
    }
    workers_.push_back(std::move(*worker));
  }
  return job;
}

// Call with mutex_ held. With the default limits, a small file at the front waits until 64
// segments or 256 KiB are untaken, or until the reader has started; a segment too large for a
// batch can be taken at once.
bool DeflatePipeline::takeable() const {
  if (next_ >= segments_.size()) return false;
  return draining_ || !batched(segments_[next_]) || segments_.size() - next_ >= limits_.batch_files ||
         untaken_ >= limits_.batch_bytes;
}

// A worker's loop: wait, claim segments under the lock, compress them without it, post the result.
// Claimed segments belong to this worker alone until they are marked done.
void DeflatePipeline::work() {
  std::unique_ptr<Compressor> compressor;
  for (;;) {
    std::size_t first = 0;
    std::size_t end = 0;
    int level = 0;
    bool batch = false;
    std::vector<Task> tasks;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      queued_.wait(lock, [&] { return stopping_ || takeable(); });
      --idle_;
      if (stopping_) return;
      first = next_;
      level = jobs_[segments_[first].job].level;
      end = first + 1;
      batch = batched(segments_[first]);
      if (batch) {
        // Consecutive small files of one level, up to the batch's limits.
        std::uint64_t bytes = segments_[first].length;
        // Stops before the file that would break a limit: of three 100 KiB files, the first two
        // make a batch, as the third would bring it to 300 KiB. The level must match because one
        // Compressor serves the whole batch.
        for (; end < segments_.size() && end - first < limits_.batch_files; ++end) {
          const Segment& s = segments_[end];
          if (!batched(s) || jobs_[s.job].level != level || bytes + s.length > limits_.batch_bytes) break;
          bytes += s.length;
        }
      }
      // The tasks are copies because add() may grow the deques while this worker compresses
      // without the lock.
      for (std::size_t i = first; i < end; ++i) {
        const Segment& s = segments_[i];
        untaken_ -= s.length;
        tasks.push_back(Task{jobs_[s.job].path, s.offset, s.length, s.last});
      }
      next_ = end;
      // Passes the wake-up on. add() notifies only when work first becomes available, so without
      // this the other waiting workers could sleep through the rest of the queue.
      if (takeable()) queued_.notify_one();
    }
    try {
      if (!compressor || compressor->level() != level) compressor = std::make_unique<Compressor>(level, limits_.piece);
      if (batch) {
        compress_batch(first, tasks, *compressor);
      } else {
        auto outcome = compress(tasks.front(), *compressor, [&](const char* bytes, std::size_t size) { return deliver(first, bytes, size); });
        // A stopped segment is not marked as finished; the reader sees stopping_ for itself.
        if (!outcome.stopped) finish(first, outcome.crc, std::move(outcome.error));
      }
    } catch (const std::exception& e) {
      // Out of memory, most likely; the reader must still learn that these segments ended.
      compressor.reset();
      {
        std::lock_guard lock(mutex_);
        for (std::size_t i = first; i < end; ++i) {
          Segment& s = segments_[i];
          // A batch may have posted some of its segments before the exception; those keep their
          // results.
          if (s.done) continue;
          s.done = true;
          s.error = platform::FsError{platform::FsErrorKind::other, std::string("compress: ") + e.what()};
        }
      }
      ready_.notify_one();
    }
  }
}

// Runs without the mutex and touches only the task copy, the worker's own Compressor and the sink.
// A failure may come after some pieces have already gone to the sink.
DeflatePipeline::Outcome DeflatePipeline::compress(const Task& task, Compressor& c, const Sink& sink) {
  const auto& [path, offset, length, last] = task;
  const auto failed = [](platform::FsError e) { return Outcome{0, std::move(e), false}; };
  if (!c.reset()) return failed({platform::FsErrorKind::other, "compress: out of memory"});
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(open_for_reading(path), &std::fclose);
  if (!in) return failed(io_error("open", path));
  // Reads come in whole chunks already: a stream buffer would only add a copy (and a stat).
  std::setvbuf(in.get(), nullptr, _IONBF, 0);
  z_stream& z = c.stream;
  // For an offset of 4 MiB this reads the 32 KiB just before it, which leaves the file position
  // exactly at the segment's start, so no second seek is needed.
  if (offset > 0) {
    // The window the stream would have had here, so that the segment compresses as well.
    const std::size_t window = static_cast<std::size_t>(std::min<std::uint64_t>(offset, std::uint64_t{1} << MAX_WBITS));
    if (!seek_for_reading(in.get(), offset - window)) return failed(io_error("read", path));
    if (std::fread(c.input.get(), 1, window, in.get()) != window) {
      return failed(std::ferror(in.get()) != 0 ? io_error("read", path) : changed_error(path));
    }
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(c.input.get()), static_cast<uInt>(window));
  }
  // Covers the segment's own bytes and not the dictionary, as read() needs when it combines the
  // segments' values.
  auto crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  std::uint64_t done = 0;
  std::size_t out = 0;  // bytes in c.output
  for (;;) {
    // Checked once per chunk, so that shutting down need not wait for a long segment to be
    // finished.
    if (stopping_) return Outcome{0, std::nullopt, true};
    std::size_t got = 0;
    // Once all input is read, one more round runs without input, just to flush the stream. A
    // segment of length 0 goes straight to it.
    const bool end = done == length;
    if (!end) {
      got = std::fread(c.input.get(), 1, static_cast<std::size_t>(std::min<std::uint64_t>(io_chunk, length - done)), in.get());
      if (got == 0) return failed(std::ferror(in.get()) != 0 ? io_error("read", path) : changed_error(path));
      crc = static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(c.input.get()), static_cast<uInt>(got)));
      done += got;
    } else if (last && std::fgetc(in.get()) != EOF) {
      // A file that grew while it was compressed would be cut off silently.
      return failed(changed_error(path));
    } else if (std::ferror(in.get()) != 0) {
      return failed(io_error("read", path));
    }
    z.next_in = reinterpret_cast<Bytef*>(c.input.get());
    z.avail_in = static_cast<uInt>(got);
    // Only the last segment may use Z_FINISH, since it marks the final Deflate block and a decoder
    // would ignore whatever followed it.
    const int flush = !end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
    int rc = Z_OK;
    // A full output buffer means zlib may hold more, so deflate is called again with the same
    // flush value. `out` carries over between rounds, so pieces go out full except for the last
    // one.
    do {
      if (out == c.piece()) {
        if (!sink(c.output.get(), out)) return Outcome{0, std::nullopt, true};
        out = 0;
      }
      z.next_out = reinterpret_cast<Bytef*>(c.output.get() + out);
      z.avail_out = static_cast<uInt>(c.piece() - out);
      rc = deflate(&z, flush);
      out = c.piece() - z.avail_out;
    } while (z.avail_out == 0 && rc != Z_STREAM_END);
    if (end) break;
  }
  if (out > 0 && !sink(c.output.get(), out)) return Outcome{0, std::nullopt, true};
  return Outcome{crc, std::nullopt, false};
}

// Compresses every file into its own string first, then posts them all under one lock. A file that
// fails does not stop the others; its error is posted with its own segment.
void DeflatePipeline::compress_batch(std::size_t first, const std::vector<Task>& tasks, Compressor& c) {
  const std::size_t end = first + tasks.size();
  std::vector<std::string> streams(tasks.size());
  std::vector<Outcome> outcomes(tasks.size());
  for (std::size_t k = 0; k < streams.size(); ++k) {
    std::string& stream = streams[k];
    outcomes[k] = compress(tasks[k], c, [&](const char* bytes, std::size_t size) {
      stream.append(bytes, size);
      return true;
    });
    if (outcomes[k].stopped) return;
  }
  bool reader_waits = false;
  {
    // The budget is tested before the batch is added, so held_ may exceed it by the size of the
    // batch.
    std::unique_lock lock(mutex_);
    // The batch holding the reader's segment always goes, so the pipeline cannot stall.
    space_.wait(lock, [&] { return stopping_ || held_ < limits_.budget || (reading_ >= first && reading_ < end); });
    if (stopping_) return;
    for (std::size_t k = 0; k < streams.size(); ++k) {
      Segment& s = segments_[first + k];
      if (!streams[k].empty()) {
        s.held += streams[k].size();
        held_ += streams[k].size();
        s.pieces.push_back(Piece{std::move(streams[k])});
      }
      s.done = true;
      s.crc = outcomes[k].crc;
      s.error = std::move(outcomes[k].error);
    }
    reader_waits = reading_ >= first && reading_ < end;
  }
  if (reader_waits) ready_.notify_one();
}

// The bytes are copied before the lock is taken, which keeps the critical section short and lets
// the caller reuse its buffer on return.
bool DeflatePipeline::deliver(std::size_t segment, const char* bytes, std::size_t size) {
  Piece piece{std::string(bytes, size)};
  std::unique_lock lock(mutex_);
  // This reference stays valid during the wait: segments_ only grows at its end, and a deque's
  // push_back does not move existing elements.
  Segment& s = segments_[segment];
  // With the default limits, the reader's segment may still add pieces while it holds less than 4
  // x 128 KiB = 512 KiB, even when segments further ahead have used up the budget.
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

// Must come after the segment's last deliver(), since the reader takes `done` with no pieces left
// as the end of the segment.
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

// `len` must not be 0, and a job must not be read again after it returned 0: reading_ then already
// stands on the next job's first segment.
std::expected<std::size_t, platform::FsError> DeflatePipeline::read(std::size_t job, char* out, std::size_t len) {
  // The lock is taken only when the current piece is used up; the rest of a piece is copied out
  // without it.
  if (offset_ == current_.bytes.size()) {
    std::unique_lock lock(mutex_);
    if (!draining_) {
      // Every file was queued by now: workers stop waiting for whole batches.
      draining_ = true;
      queued_.notify_all();
    }
    Job& j = jobs_[job];
    // Moving reading_ to the new job also lets that segment's worker past the budget, so workers
    // blocked on space_ must look again.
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
      // Pieces come before the done and error checks, so bytes delivered ahead of a failure are
      // still handed out first.
      if (!s.pieces.empty()) {
        current_ = std::move(s.pieces.front());
        s.pieces.pop_front();
        s.held -= current_.bytes.size();
        held_ -= current_.bytes.size();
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
  // May return less than `len` at the end of a piece: a 128 KiB piece read with a 100 KiB buffer
  // gives 100 KiB, then 28 KiB.
  const std::size_t n = std::min(len, current_.bytes.size() - offset_);
  std::memcpy(out, current_.bytes.data() + offset_, n);
  offset_ += n;
  return n;
}

std::uint32_t DeflatePipeline::crc(std::size_t job) const {
  std::lock_guard lock(mutex_);
  return jobs_[job].crc;
}

}  // namespace quorvantel::modules::augment::archive
