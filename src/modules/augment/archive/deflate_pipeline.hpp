#pragma once
// Compresses files into raw Deflate streams on worker threads while one reader takes the
// streams in the order the files were queued, so an archive is written front to back
// while the next entries are already being compressed. A long file is cut into segments
// compressed side by side: each starts from the 32 KiB before it as its dictionary and ends
// on a byte boundary (a sync flush), so the segments join into one Deflate stream. Memory
// stays bounded: workers stop when the compressed pieces the reader has not reached fill
// the budget, except for the segment the reader is on, which always moves (so the pipeline
// cannot stall), and files of any size stream through in pieces. Small files are handed out
// in batches, so that a folder of many thousand tiny files costs one hand-over per batch
// instead of one per file; workers wait until a batch is queued, or until the reader starts.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.hpp"

namespace quorvantel::modules::augment::archive {

struct DeflateLimits {
  unsigned threads = 0;               // 0: one per core
  std::size_t budget = 32u << 20;     // compressed bytes held ahead of the reader
  std::size_t piece = 128u << 10;     // the size of one compressed piece
  std::size_t reader_pieces = 4;      // pieces held for the segment the reader is on
  std::uint64_t segment = 4u << 20;   // files longer than two segments are cut into segments
  std::uint64_t batch_bytes = 256u << 10;  // files up to this size are handed out in batches
  std::size_t batch_files = 64;            // of at most this many files and this many bytes
};

class DeflatePipeline {
 public:
  explicit DeflatePipeline(DeflateLimits limits = {});
  DeflatePipeline(const DeflatePipeline&) = delete;
  DeflatePipeline& operator=(const DeflatePipeline&) = delete;
  // Stops the workers; whatever was not read is dropped.
  ~DeflatePipeline();

  // Queues a file of `size` bytes (its length when it was listed) to be compressed at
  // `level`; returns its number, counting from 0 in the order of the calls.
  std::size_t add(std::filesystem::path path, std::uint64_t size, int level);

  // Copies up to `len` bytes of file `job`'s compressed stream into `out`: 0 once the
  // stream was read whole. Files are read one after the other in their order. Fails when
  // the file cannot be opened or read, or its length is no longer the listed one.
  std::expected<std::size_t, platform::FsError> read(std::size_t job, char* out, std::size_t len);

  // The CRC-32 of file `job`'s data, once its stream was read whole.
  std::uint32_t crc(std::size_t job) const;

 private:
  struct Piece {
    std::string bytes;
  };
  struct Job {
    std::filesystem::path path;
    std::uint64_t size = 0;
    int level = 0;
    std::size_t first = 0;  // its first segment
    std::size_t count = 0;  // and how many
    std::uint32_t crc = 0;  // joined by the reader from the segments'
  };
  struct Segment {
    std::size_t job = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool last = false;  // ends the stream and checks that the file ends here
    std::deque<Piece> pieces;
    std::size_t held = 0;  // bytes in `pieces`
    bool done = false;
    std::optional<platform::FsError> error;
    std::uint32_t crc = 0;
  };
  class Compressor;
  struct Outcome {
    std::uint32_t crc = 0;
    std::optional<platform::FsError> error;
    bool stopped = false;
  };
  using Sink = std::function<bool(const char* bytes, std::size_t size)>;
  // What a worker needs of a segment, copied when it takes it.
  struct Task {
    std::filesystem::path path;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool last = false;
  };

  void work();
  // Whether the segment is a whole file small enough to go in a batch.
  bool batched(const Segment& s) const { return s.offset == 0 && s.last && s.length <= limits_.batch_bytes; }
  // Whether a waiting worker has something to take now.
  bool takeable() const;
  // Compresses one segment into `sink`, which may refuse when stopping.
  Outcome compress(const Task& task, Compressor& compressor, const Sink& sink);
  // Compresses the batch of segments from `first` on and hands them over together.
  void compress_batch(std::size_t first, const std::vector<Task>& tasks, Compressor& compressor);
  // Hands a copy of `size` compressed bytes to the reader, waiting while the budget is
  // spent; false when stopping.
  bool deliver(std::size_t segment, const char* bytes, std::size_t size);
  void finish(std::size_t segment, std::uint32_t crc, std::optional<platform::FsError> error);

  const DeflateLimits limits_;
  const unsigned cores_;  // the most workers
  mutable std::mutex mutex_;
  std::condition_variable queued_;  // a job was added, or stopping
  std::condition_variable space_;   // the reader took bytes or moved on, or stopping
  std::condition_variable ready_;   // a piece arrived or a job finished
  std::deque<Job> jobs_;
  std::deque<Segment> segments_;
  std::size_t next_ = 0;      // the first segment no worker took
  std::size_t reading_ = 0;   // the segment the reader is on
  std::size_t held_ = 0;      // bytes in every segment's pieces
  std::uint64_t untaken_ = 0;  // bytes of the segments no worker took
  bool draining_ = false;      // the reader started: take whatever is queued
  std::atomic<bool> stopping_ = false;  // also read without the lock while a file is read
  std::vector<std::thread> workers_;
  unsigned idle_ = 0;  // workers waiting for a job

  // The reader's own: the job it is on, the CRC of its segments so far, and the piece it
  // took out of its segment.
  std::optional<std::size_t> reading_job_;
  std::uint32_t reading_crc_ = 0;
  Piece current_;
  std::size_t offset_ = 0;
};

}  // namespace quorvantel::modules::augment::archive
