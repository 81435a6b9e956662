#pragma once
// The engine's copy of the activation settings, replaced whole, and the box of all monitors.

#include <cstdint>
#include <string>
#include <vector>

#include "preferences/enums.hpp"

namespace quorvantel::modules::activation::engine {

struct EngineConfig {
  std::vector<preferences::ActivationTriggerKind> enabledTriggers;
  std::string clutchKey;
  std::uint64_t dwellThresholdMs = 0;
  double dragDistanceThreshold = 0;
  double edgeMarginPx = 0;
  bool suppressInFullscreen = false;
  preferences::ScreenEdge dwellEdge = preferences::ScreenEdge::bottom;
  preferences::EdgeAlignment edgeAlignment = preferences::EdgeAlignment::center;
  bool operator==(const EngineConfig&) const = default;
};

// The union of all monitors, in screen pixels.
struct DesktopBounds {
  double left = 0;
  double right = 1920;
  double top = 0;
  double bottom = 1080;
  bool operator==(const DesktopBounds&) const = default;
};

}  // namespace quorvantel::modules::activation::engine
