#pragma once
// The monotonic clock behind every debounce and poll, as an interface so tests can move
// time by hand instead of sleeping.

#include <chrono>
#include <memory>

namespace quorvantel::util {

class Clock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using duration = std::chrono::steady_clock::duration;

  virtual ~Clock() = default;
  virtual time_point now() const = 0;
  // Blocks the calling thread for `d` of this clock's time.
  virtual void sleep_for(duration d) = 0;
};

// The steady clock of the process, shared by everyone who needs real time.
std::shared_ptr<Clock> steady_clock();

}  // namespace quorvantel::util
