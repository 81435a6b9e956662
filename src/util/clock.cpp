/*
 * Implements the clock interface over std::chrono and hands out one shared instance, created once
 * on the first call even when threads race.
 */
#include "util/clock.hpp"

#include <thread>

namespace quorvantel::util {
namespace {

class SteadyClock final : public Clock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
  void sleep_for(duration d) override { std::this_thread::sleep_for(d); }
};

}  // namespace

std::shared_ptr<Clock> steady_clock() {
  static const auto clock = std::make_shared<SteadyClock>();
  return clock;
}

}  // namespace quorvantel::util
