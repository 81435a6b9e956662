/*
 * Searches the list twice, first for a primary monitor and then for any; both passes skip monitors
 * without an area, so a primary of size 0 x 0 gives way to the first usable one.
 */
#include "modules/native_dock/linux/monitors.hpp"

#include <algorithm>

namespace quorvantel::modules::native_dock::linux_host {

ScreenSize primary_monitor(std::span<const Monitor> monitors, ScreenSize screen) {
  const auto usable = [](const Monitor& m) { return m.width > 0 && m.height > 0; };
  auto chosen = std::ranges::find_if(monitors, [&](const Monitor& m) { return m.primary && usable(m); });
  if (chosen == monitors.end()) chosen = std::ranges::find_if(monitors, usable);
  if (chosen == monitors.end()) return {screen.width, screen.height, 0, 0};
  return {chosen->width, chosen->height, chosen->x, chosen->y};
}

}  // namespace quorvantel::modules::native_dock::linux_host
