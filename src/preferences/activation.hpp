#pragma once
// The group `activation`: when a drag on the desktop summons the dock.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/record.hpp"
#include "preferences/enums.hpp"

namespace quorvantel::preferences {

// Member initializers are the built-in defaults, which are also the absent-key values.
struct ActivationPrefs {
  static constexpr std::string_view json_name = "ActivationPrefs";
  std::vector<ActivationTriggerKind> enabledTriggers{ActivationTriggerKind::clutchKey};
  std::string clutchKey = "ShiftLeft";  // key combination text, held unparsed
  ScreenEdge dwellEdge = ScreenEdge::bottom;
  std::uint64_t dwellThresholdMs = 400;
  double dragDistanceThreshold = 5.0;  // pixels
  double edgeMarginPx = 120.0;
  bool suppressInFullscreen = true;

  static constexpr auto json_fields() {
    using json::opt;
    using json::req;
    using A = ActivationPrefs;
    return std::tuple{req("enabledTriggers", &A::enabledTriggers),
                      req("clutchKey", &A::clutchKey),
                      req("dwellEdge", &A::dwellEdge),
                      req("dwellThresholdMs", &A::dwellThresholdMs),
                      req("dragDistanceThreshold", &A::dragDistanceThreshold),
                      req("edgeMarginPx", &A::edgeMarginPx),
                      opt("suppressInFullscreen", &A::suppressInFullscreen)};
  }
  static ActivationPrefs defaults() { return {}; }
  bool operator==(const ActivationPrefs&) const = default;
};

}  // namespace quorvantel::preferences
