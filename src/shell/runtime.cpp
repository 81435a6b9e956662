/*
 * Keeps two separate thread pools, one for tasks and one for blocking jobs, so that a full
 * blocking pool leaves the task workers free.
 */
#include "shell/runtime.hpp"

#include <algorithm>
#include <thread>

#include "util/worker_pool.hpp"

namespace quorvantel::shell {
namespace {

using util::WorkerPool;

// hardware_concurrency may answer 0 when the count is unknown, which becomes 1 here. With 16
// hardware threads the pools get 4 and 8 threads; with 2, both get 2.
std::size_t capped(std::size_t cap) { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, cap); }

// Never destroyed: a task may outlive main's return.
WorkerPool& workers() {
  static WorkerPool* pool = new WorkerPool(capped(kRuntimeWorkersMax));
  return *pool;
}

WorkerPool& blocking() {
  static WorkerPool* pool = new WorkerPool(capped(kBlockingThreadsMax));
  return *pool;
}

}  // namespace

std::size_t runtime_worker_count() { return capped(kRuntimeWorkersMax); }
std::size_t blocking_thread_count() { return capped(kBlockingThreadsMax); }

void spawn(std::move_only_function<void()> task) { workers().submit(std::move(task)); }

namespace detail {

void submit_blocking(std::move_only_function<void()> job) { blocking().submit(std::move(job)); }

std::string join_error_text(std::exception_ptr error) {
  try {
    // Rethrown to sort it by type, as only a std::exception has a what(). The pointer must not be
    // null.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return std::string("ended by an exception: ") + e.what();
  } catch (...) {
    return "ended by an exception: unknown";
  }
}

}  // namespace detail
}  // namespace quorvantel::shell
