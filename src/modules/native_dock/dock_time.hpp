#pragma once
// Dock time: instants of a monotonic clock and the elapsed times between them. An instant
// earlier than its start counts as no time at all; sums and differences saturate.

#include <chrono>
#include <cstdint>
#include <limits>

namespace quorvantel::modules::native_dock {

using DockClock = std::chrono::steady_clock;
using Instant = DockClock::time_point;

// Whole nanoseconds from `start` to `now`, 0 when `now` is earlier.
constexpr std::uint64_t elapsed_ns(Instant now, Instant start) {
  const auto a = now.time_since_epoch().count();
  const auto b = start.time_since_epoch().count();
  if (a <= b) return 0;
  // Both are signed 64-bit: the difference of two values of the same type fits in unsigned.
  return static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b);
}

// Whole milliseconds from `start` to `now` (seconds x 1000 + nanoseconds / 1 000 000).
constexpr std::uint64_t elapsed_ms(Instant now, Instant start) { return elapsed_ns(now, start) / 1'000'000; }

// Milliseconds with their fraction.
constexpr double elapsed_ms_exact(Instant now, Instant start) {
  return static_cast<double>(elapsed_ns(now, start)) / 1'000'000.0;
}

// `start` plus `ms`, held at the clock's last instant.
constexpr Instant add_ms(Instant start, std::uint64_t ms) {
  using rep = DockClock::duration::rep;
  constexpr rep max = std::numeric_limits<rep>::max();
  const rep base = start.time_since_epoch().count();
  const std::uint64_t ns_max = static_cast<std::uint64_t>(max - (base > 0 ? base : 0));
  const std::uint64_t ns = ms > ns_max / 1'000'000 ? ns_max : ms * 1'000'000;
  return Instant(DockClock::duration(base + static_cast<rep>(ns)));
}

}  // namespace quorvantel::modules::native_dock
