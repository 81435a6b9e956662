#pragma once
// Where the Windows sentinel waits before its first raise: a band along the dock's edge of the
// primary work area, at most 200 px deep.

#include <cstdint>

#include "preferences/enums.hpp"

namespace quorvantel::modules::activation::drag_sentinel {

struct BandRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const BandRect&) const = default;
};

struct WorkArea {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right - left <= 0 || bottom - top <= 0; }
};

// The band for `edge`; `area` must not be empty (the caller falls back to the screen).
BandRect edge_band(preferences::ScreenEdge edge, const WorkArea& area);

}  // namespace quorvantel::modules::activation::drag_sentinel
