/*
 * Computes the strip along one edge of a work area, spanning that edge's full length.
 */
#include "modules/activation/drag_sentinel/band.hpp"

#include <algorithm>

namespace quorvantel::modules::activation::drag_sentinel {

BandRect edge_band(preferences::ScreenEdge edge, const WorkArea& area) {
  const std::int32_t w = area.right - area.left;
  const std::int32_t h = area.bottom - area.top;
  // Held between 60 and 200: a height of 1040 gives 200, 150 stays 150, and 40 gives 60, deeper
  // than the area itself.
  const std::int32_t across = std::min(std::max(h, 60), 200);  // depth of a horizontal band
  const std::int32_t down = std::min(std::max(w, 60), 200);    // width of a vertical band
  switch (edge) {
    case preferences::ScreenEdge::top: return {area.left, area.top, w, across};
    case preferences::ScreenEdge::bottom: return {area.left, area.bottom - across, w, across};
    case preferences::ScreenEdge::left: return {area.left, area.top, down, h};
    case preferences::ScreenEdge::right: return {area.right - down, area.top, down, h};
  }
  // Reached only by a value outside the enum, which gets the bottom band.
  return {area.left, area.bottom - across, w, across};
}

}  // namespace quorvantel::modules::activation::drag_sentinel
