/*
 * Runs queued tasks on a fixed set of threads. submit adds to the queue and wakes one worker; each
 * worker loops in work, taking tasks from the front and running them outside the lock, so a task
 * may submit more. parallel_for is built on submit and blocks its caller until its own calls are
 * done. mutex_ guards the queue and the stop flag.
 */
#include "util/worker_pool.hpp"

#include <algorithm>
#include <atomic>
#include <exception>

#include "log/log.hpp"
#include "platform/thread.hpp"

namespace quorvantel::util {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::util";

// The pool whose worker runs on this thread, if any.
thread_local const WorkerPool* current_pool = nullptr;

// Catches everything, since an exception leaving a thread's function ends the process.
void run_task(std::move_only_function<void()>& task) noexcept {
  try {
    task();
  } catch (const std::exception& e) {
    log::error(kTarget, "pool: a task ended by an error: {}", e.what());
  } catch (...) {
    log::error(kTarget, "pool: a task ended by an unknown error");
  }
}

}  // namespace

WorkerPool::WorkerPool(std::size_t threads, std::string_view name) {
  threads = std::max<std::size_t>(threads, 1);
  workers_.reserve(threads);
  // Workers start while the vector is still being filled, so work() must not touch workers_.
  for (std::size_t i = 0; i < threads; ++i) workers_.push_back(platform::spawn_named(std::string(name), [this] { work(); }));
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void WorkerPool::submit(std::move_only_function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::work() {
  current_pool = this;
  for (;;) {
    std::move_only_function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Tested after the wait, so that stopping still empties the queue first.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    run_task(task);
  }
}

void WorkerPool::parallel_for(std::size_t count, const std::function<void(std::size_t)>& body) {
  if (current_pool == this) {
    for (std::size_t i = 0; i < count; ++i) {
      std::move_only_function<void()> task = [&body, i] { body(i); };
      // Goes through run_task so a throwing call is logged and the rest still run, as on the
      // workers.
      run_task(task);
    }
    return;
  }
  struct Join {
    std::mutex mutex;
    std::condition_variable done;
    std::size_t left;
  } join{{}, {}, count};
  for (std::size_t i = 0; i < count; ++i) {
    submit([&body, &join, i] {
      // The count goes down whatever the body does, or the caller would wait forever.
      struct Finish {
        Join& join;
        ~Finish() {
          // Notified under the lock: the caller cannot return and destroy `join` before it gets
          // the mutex.
          std::lock_guard lock(join.mutex);
          if (--join.left == 0) join.done.notify_all();
        }
      } finish{join};
      body(i);
    });
  }
  std::unique_lock lock(join.mutex);
  // With a count of zero this returns at once.
  join.done.wait(lock, [&] { return join.left == 0; });
}

std::size_t default_worker_count() { return std::max(1u, std::thread::hardware_concurrency()); }

// Never destroyed: detached job threads may still queue work while the process ends.
WorkerPool& data_parallel_pool() {
  static WorkerPool* pool = new WorkerPool(default_worker_count(), "quorvantel-pool");
  return *pool;
}

WorkerPool& ingest_pool() {
  static WorkerPool* pool = new WorkerPool(default_worker_count(), "quorvantel-jobs");
  return *pool;
}

}  // namespace quorvantel::util
