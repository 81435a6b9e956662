#pragma once
// A monotonic clock that moves only when the test says so. Threads that sleep on it wake
// when the test has advanced past their wake time.

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "util/clock.hpp"

namespace quorvantel::fakes {

class FakeClock final : public util::Clock {
 public:
  time_point now() const override {
    std::lock_guard lock(mutex_);
    ++reads_;
    return now_;
  }

  void sleep_for(duration d) override {
    std::unique_lock lock(mutex_);
    const auto wake = now_ + d;
    ++sleeps_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return now_ >= wake; });
  }

  void advance(duration d) {
    std::lock_guard lock(mutex_);
    now_ += d;
    changed_.notify_all();
  }

  void set(time_point t) {
    std::lock_guard lock(mutex_);
    now_ = t;
    changed_.notify_all();
  }

  // How many times a thread has begun to sleep.
  std::size_t sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

  // How many times the time was read.
  std::size_t reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }

  // Blocks until some thread has begun its `n`th sleep.
  void wait_for_sleeps(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return sleeps_ >= n; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  time_point now_{std::chrono::hours(1000)};
  std::size_t sleeps_ = 0;
  mutable std::size_t reads_ = 0;
};

}  // namespace quorvantel::fakes
