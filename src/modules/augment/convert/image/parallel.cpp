/*
 * Divides a row range into equal shares, giving the first to the calling thread and the rest to
 * helpers. The helpers share one exception slot under a mutex, which is read after their block has
 * closed.
 */
#include "modules/augment/convert/image/parallel.hpp"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/thread.hpp"

namespace quorvantel::modules::augment::convert::image {

void parallel_for_rows(std::size_t count, std::size_t min_rows_per_thread,
                       const std::function<void(std::size_t, std::size_t)>& work) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  // With 1000 rows and a minimum of 300 this gives 3 threads, or fewer if there are fewer cores.
  const std::size_t threads = std::clamp<std::size_t>(count / std::max<std::size_t>(min_rows_per_thread, 1), 1, cores);
  if (threads <= 1) {
    if (count > 0) work(0, count);
    return;
  }
  // Rounded up so that no row is left over: 1000 rows on 3 threads gives shares of 334, 334 and
  // 332.
  const std::size_t share = (count + threads - 1) / threads;
  // A helper's failure goes back to the caller: rows left undone must not pass as a result.
  std::mutex failure_lock;
  std::exception_ptr failure;
  {
    std::vector<platform::ScopedThread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) {
      const std::size_t begin = t * share;
      const std::size_t end = std::min(count, begin + share);
      // Rounding up can use the rows early: 5 rows on 4 threads gives shares of 2, 2 and 1, and
      // nothing for the last.
      if (begin >= end) break;
      helpers.emplace_back(platform::spawn_named("quorvantel-rows", [&, begin, end] {
        try {
          work(begin, end);
        } catch (...) {
          std::lock_guard lock(failure_lock);
          if (!failure) failure = std::current_exception();
        }
      }));
    }
    work(0, std::min(count, share));
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quorvantel::modules::augment::convert::image
