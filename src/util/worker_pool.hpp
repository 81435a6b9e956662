#pragma once
// A fixed set of worker threads taking tasks from one queue, so work that comes in bulk
// (thousands of dropped paths, the items of a batch conversion) never starts a thread per
// piece. Two process-wide pools, made on first use and kept until the process ends: the
// data-parallel pool of the conversions and the pool of the ingest and duplicate jobs, so
// a big drop and a big conversion never wait for each other.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvantel::util {

class WorkerPool {
 public:
  // Starts `threads` workers (at least one) named `name`; a worker that cannot be started is fatal.
  explicit WorkerPool(std::size_t threads, std::string_view name = "quorvantel-pool");
  // Runs what is queued, then joins the workers.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  std::size_t size() const { return workers_.size(); }

  // Queues a task; never blocks. A task that throws is logged and the worker goes on.
  void submit(std::move_only_function<void()> task);

  // Calls body(i) for every i in [0, count) on the workers and returns once every call has
  // returned. Called on one of this pool's own workers it runs the calls inline, since
  // waiting there for the pool could wait for itself.
  void parallel_for(std::size_t count, const std::function<void(std::size_t)>& body);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::move_only_function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// One worker per logical processor (at least one).
std::size_t default_worker_count();

// The process's data-parallel pool of the conversions.
WorkerPool& data_parallel_pool();
// The pool of the ingest and duplicate jobs.
WorkerPool& ingest_pool();

}  // namespace quorvantel::util
