/*
 * Checks that parallel_for covers its indexes, waits for them, survives throwing bodies and can be
 * nested, and that the two shared pools are separate.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "util/worker_pool.hpp"
#include "support/high_water.hpp"

namespace quorvantel::util {
namespace {

using testing::HighWater;

TEST(WorkerPool, ParallelForRunsEveryIndexOnceAndWaits) {
  WorkerPool pool(3);
  EXPECT_EQ(pool.size(), 3u);
  std::vector<std::atomic<int>> calls(1000);
  HighWater water;
  pool.parallel_for(calls.size(), [&](std::size_t i) {
    water.enter();
    calls[i].fetch_add(1);
    water.leave();
  });
  for (const auto& c : calls) EXPECT_EQ(c.load(), 1);
  // Zero right after the return shows no body was still running; a peak of at most 3 shows the
  // calling thread adds no fourth.
  EXPECT_EQ(water.running.load(), 0);
  EXPECT_LE(water.most.load(), 3);
  pool.parallel_for(0, [](std::size_t) { FAIL(); });
}

TEST(WorkerPool, ThrowingCallsStillCountAndTheWorkersGoOn) {
  WorkerPool pool(2);
  std::atomic<int> done{0};
  // Indexes 0, 2, 4, 6 and 8 throw, leaving 5 counted; the next run adds 4 to make 9.
  pool.parallel_for(10, [&](std::size_t i) {
    if (i % 2 == 0) throw std::runtime_error("boom");
    done.fetch_add(1);
  });
  EXPECT_EQ(done.load(), 5);
  pool.parallel_for(4, [&](std::size_t) { done.fetch_add(1); });
  EXPECT_EQ(done.load(), 9);
}

// With one worker, an inner call that queued its work and waited would wait on itself forever. Two
// outer calls of three give 6.
TEST(WorkerPool, ParallelForFromItsOwnWorkerRunsInline) {
  WorkerPool pool(1);
  std::atomic<int> inner{0};
  pool.parallel_for(2, [&](std::size_t) { pool.parallel_for(3, [&](std::size_t) { inner.fetch_add(1); }); });
  EXPECT_EQ(inner.load(), 6);
}

TEST(WorkerPool, SharedPoolsHaveOneWorkerPerProcessor) {
  EXPECT_EQ(data_parallel_pool().size(), default_worker_count());
  EXPECT_EQ(ingest_pool().size(), default_worker_count());
  EXPECT_NE(&data_parallel_pool(), &ingest_pool());
}

}  // namespace
}  // namespace quorvantel::util
