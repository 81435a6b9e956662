#include "modules/activation/drag_sentinel/band.hpp"

#include <gtest/gtest.h>

namespace quorvantel {
namespace {

using namespace modules::activation::drag_sentinel;
using preferences::ScreenEdge;

struct BandCase {
  ScreenEdge edge;
  WorkArea area;
  BandRect band;
};

TEST(EdgeBand, RunsTheEdgeAtMost200Deep) {
  const WorkArea taskbar{0, 0, 1920, 1040};  // a 40 px taskbar at the bottom
  const BandCase cases[] = {
      {ScreenEdge::bottom, taskbar, {0, 840, 1920, 200}},
      {ScreenEdge::top, taskbar, {0, 0, 1920, 200}},
      {ScreenEdge::right, taskbar, {1720, 0, 200, 1040}},
      {ScreenEdge::left, taskbar, {0, 0, 200, 1040}},
      // A work area only 50 px high still gets a 60 px band.
      {ScreenEdge::bottom, {0, 0, 1920, 50}, {0, -10, 1920, 60}},
      {ScreenEdge::left, {100, 0, 130, 800}, {100, 0, 60, 800}},
  };
  for (const auto& c : cases) EXPECT_EQ(edge_band(c.edge, c.area), c.band) << static_cast<int>(c.edge);
}

}  // namespace
}  // namespace quorvantel
