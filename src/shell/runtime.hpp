#pragma once
// The async runtime of the commands: a few runtime workers that run tasks, and a blocking pool
// for work that may wait on the disk or a device. A blocking job never holds a runtime worker:
// its continuation is queued on a worker once the job has ended. Both pools are process-wide,
// made on first use and kept until the process ends (a task may hold the last App handle), and
// their idle threads sleep on a condition variable.

#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quorvantel::shell {

inline constexpr std::size_t kRuntimeWorkersMax = 4;
inline constexpr std::size_t kBlockingThreadsMax = 8;

std::size_t runtime_worker_count();
std::size_t blocking_thread_count();

// Queues a task on a runtime worker; never blocks. A task that throws is logged.
void spawn(std::move_only_function<void()> task);

namespace detail {
void submit_blocking(std::move_only_function<void()> job);
std::string join_error_text(std::exception_ptr error);
}  // namespace detail

// How a blocking job ended: its value, or the join error "ended by an exception: {what}".
template <class T>
using JoinResult = std::expected<T, std::string>;

// Runs `job` on the blocking pool, then `continuation` on a runtime worker with its result.
template <class Job, class Continuation>
void spawn_blocking(Job job, Continuation continuation) {
  using T = std::invoke_result_t<Job&>;
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  detail::submit_blocking([job = std::move(job), continuation = std::move(continuation)]() mutable {
    JoinResult<Stored> result = std::unexpected(std::string());
    try {
      if constexpr (std::is_void_v<T>) {
        job();
        result = Stored{};
      } else {
        result = job();
      }
    } catch (...) {
      result = std::unexpected(detail::join_error_text(std::current_exception()));
    }
    spawn([continuation = std::move(continuation), result = std::move(result)]() mutable {
      continuation(std::move(result));
    });
  });
}

}  // namespace quorvantel::shell
