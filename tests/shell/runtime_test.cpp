/*
 * Hands jobs to spawn_blocking and checks where the job and its continuation run, what a thrown
 * exception turns into, and that neither side uses more threads than its cap. The lambdas capture
 * locals by reference, so each test waits for its last continuation before it leaves.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "shell/runtime.hpp"

namespace quorvantel::shell {
namespace {

TEST(Runtime, ContinuationRunsOnAWorkerWithTheJobsValue) {
  std::promise<std::thread::id> job_thread;
  std::promise<std::pair<std::thread::id, int>> continued;
  spawn_blocking(
      [&] {
        job_thread.set_value(std::this_thread::get_id());
        return 42;
      },
      [&](JoinResult<int> r) { continued.set_value({std::this_thread::get_id(), r.value_or(-1)}); });
  // The continuation runs after the job, so once this returns the job's thread id is already set.
  // A failed job would show up as -1.
  const auto [continuation_thread, value] = continued.get_future().get();
  EXPECT_EQ(value, 42);
  EXPECT_NE(continuation_thread, job_thread.get_future().get());
  EXPECT_NE(continuation_thread, std::this_thread::get_id());
}

TEST(Runtime, AJobThatThrowsGivesItsJoinError) {
  std::promise<JoinResult<int>> done;
  // The return type is spelled out because a lambda that only throws would be deduced as void, not
  // int.
  spawn_blocking([]() -> int { throw std::runtime_error("disk gone"); },
                 [&](JoinResult<int> r) { done.set_value(std::move(r)); });
  const auto r = done.get_future().get();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "ended by an exception: disk gone");
}

TEST(Runtime, HundredJobsUseAtMostTheCapsOfThreads) {
  std::mutex mutex;
  std::set<std::thread::id> job_threads, continuation_threads;
  std::promise<void> all;
  int left = 100;
  for (int i = 0; i < 100; ++i) {
    spawn_blocking(
        [&] {
          std::lock_guard lock(mutex);
          job_threads.insert(std::this_thread::get_id());
        },
        [&](JoinResult<std::monostate>) {
          std::lock_guard lock(mutex);
          continuation_threads.insert(std::this_thread::get_id());
          // The count drops under the mutex, so exactly one continuation sees zero and fulfils the
          // promise.
          if (--left == 0) all.set_value();
        });
  }
  all.get_future().wait();
  // The promise is fulfilled while the mutex is held, so locking here also waits for that last
  // continuation to let go.
  std::lock_guard lock(mutex);
  EXPECT_LE(job_threads.size(), blocking_thread_count());
  EXPECT_LE(blocking_thread_count(), kBlockingThreadsMax);
  EXPECT_LE(continuation_threads.size(), runtime_worker_count());
  EXPECT_LE(runtime_worker_count(), kRuntimeWorkersMax);
}

}  // namespace
}  // namespace quorvantel::shell
