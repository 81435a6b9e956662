#pragma once
// Counts the calls running at one moment and the most there ever were, to show a bound on
// concurrency without timing anything.

#include <atomic>

namespace quorvantel::testing {

struct HighWater {
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  void enter() {
    const int now = running.fetch_add(1) + 1;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
  }
  void leave() { running.fetch_sub(1); }
};

}  // namespace quorvantel::testing
