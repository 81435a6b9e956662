#pragma once
// The group `general`: appearance, start at login, the dock's capacity and the stash's
// time-to-live.

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "json/record.hpp"
#include "preferences/enums.hpp"
#include "preferences/rgb.hpp"

namespace quorvantel::preferences {

// Member initializers are the built-in defaults, which are also the absent-key values.
// The two colours are the only keys of the tree that take null (not set).
struct GeneralSettings {
  static constexpr std::string_view json_name = "GeneralSettings";
  ThemeMode theme = ThemeMode::system;
  bool launchOnStartup = false;
  std::uint32_t stashSlotLimit = 20;
  bool reducedMotion = false;
  float backgroundOpacity = 0.94f;
  std::optional<Rgb> customAccent;  // none follows the system accent colour
  std::optional<Rgb> customTint;    // none: no tint
  float customTintStrength = 0.18f;
  std::uint32_t stashTtlHours = 24;  // 0: items never expire

  static constexpr auto json_fields() {
    using json::opt;
    using json::req;
    using G = GeneralSettings;
    return std::tuple{req("theme", &G::theme),
                      req("launchOnStartup", &G::launchOnStartup),
                      req("stashSlotLimit", &G::stashSlotLimit),
                      opt("reducedMotion", &G::reducedMotion),
                      opt("backgroundOpacity", &G::backgroundOpacity),
                      opt("customAccent", &G::customAccent),
                      opt("customTint", &G::customTint),
                      opt("customTintStrength", &G::customTintStrength),
                      opt("stashTtlHours", &G::stashTtlHours)};
  }
  static GeneralSettings defaults() { return {}; }
  bool operator==(const GeneralSettings&) const = default;
};

}  // namespace quorvantel::preferences
