#pragma once
// Floating-point to integer conversions that saturate at the target's range instead of
// being undefined: not-a-number gives 0, values beyond either end give that end.

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace quorvantel::util {

// Toward zero.
template <std::integral I, std::floating_point F>
constexpr I saturating_trunc(F v) {
  // The bounds as F may round up by one (2^31 for float); at or beyond them saturates.
  constexpr F hi = static_cast<F>(std::numeric_limits<I>::max());
  constexpr F lo = static_cast<F>(std::numeric_limits<I>::min());
  if (v != v) return 0;
  if (v >= hi) return std::numeric_limits<I>::max();
  if (v <= lo) return std::numeric_limits<I>::min();
  return static_cast<I>(v);
}

// Half away from zero.
template <std::integral I, std::floating_point F>
I saturating_round(F v) {
  return saturating_trunc<I>(std::round(v));
}

inline std::int32_t trunc_i32(double v) { return saturating_trunc<std::int32_t>(v); }

// A side length in whole pixels: rounded half away from zero, at least 1, at most 2^32-1.
template <std::floating_point F>
std::uint32_t pixel_side(F v) {
  return std::max<std::uint32_t>(1, saturating_round<std::uint32_t>(v));
}

}  // namespace quorvantel::util
