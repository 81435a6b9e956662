#pragma once
// The group `dropZone`: where and how the dock shows itself, how it takes files in, and
// the keys and delays of its tiles.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "json/record.hpp"
#include "preferences/enums.hpp"

namespace quorvantel::preferences {

// Member initializers are the built-in defaults, which are also the absent-key values.
struct DropZoneSettings {
  static constexpr std::string_view json_name = "DropZoneSettings";
  DropZonePosition positionMode = DropZonePosition::edge;
  ScreenEdge edgeSide = ScreenEdge::bottom;
  HideBehavior hideBehavior = HideBehavior::autoHide;
  std::string toggleHotkey = "ControlLeft+ShiftLeft+KeyS";  // key combination text, held unparsed
  DragInMode dragInMode = DragInMode::move;
  double edgeDistancePx = 12.0;
  EdgeAlignment edgeAlignment = EdgeAlignment::center;
  std::uint32_t tooltipDelayMs = 300;
  QuickLookModifier quicklookModifier = QuickLookModifier::shift;
  MultiSelectModifier multiSelectModifier = MultiSelectModifier::shift;

  static constexpr auto json_fields() {
    using json::opt;
    using json::req;
    using D = DropZoneSettings;
    return std::tuple{req("positionMode", &D::positionMode),
                      req("edgeSide", &D::edgeSide),
                      req("hideBehavior", &D::hideBehavior),
                      req("toggleHotkey", &D::toggleHotkey),
                      opt("dragInMode", &D::dragInMode),
                      opt("edgeDistancePx", &D::edgeDistancePx),
                      opt("edgeAlignment", &D::edgeAlignment),
                      opt("tooltipDelayMs", &D::tooltipDelayMs),
                      opt("quicklookModifier", &D::quicklookModifier),
                      opt("multiSelectModifier", &D::multiSelectModifier)};
  }
  static DropZoneSettings defaults() { return {}; }
  bool operator==(const DropZoneSettings&) const = default;
};

}  // namespace quorvantel::preferences
