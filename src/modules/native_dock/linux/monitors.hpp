#pragma once
// The monitor the dock is placed on, out of the list the X server gives (RandR monitors): the
// one marked primary, else the first; a screen without monitors counts as one at 0, 0.

#include <cstdint>
#include <span>

#include "modules/native_dock/dock_port.hpp"

namespace quorvantel::modules::native_dock::linux_host {

struct Monitor {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  bool primary = false;
};

// `screen`: the whole X screen's size, for when no monitor has an area.
ScreenSize primary_monitor(std::span<const Monitor> monitors, ScreenSize screen);

}  // namespace quorvantel::modules::native_dock::linux_host
