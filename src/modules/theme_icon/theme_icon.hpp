#pragma once
// The program's icons for the chosen theme: the window `main` gets the logo drawing
// rasterised at 512 x 512 (the same for both themes), the tray icon the light or the dark
// tile. Every failure is one warning and leaves that icon as it was; the window half and the
// tray half never stop each other.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "modules/theme_icon/icon_image.hpp"
#include "preferences/enums.hpp"
#include "shell/app.hpp"

namespace quorvantel::modules::theme_icon {

inline constexpr std::string_view kLogTarget = "quorvantel_lib::modules::theme_icon";
inline constexpr std::uint32_t kWindowIconSide = 512;
inline constexpr std::string_view kTrayId = "quorvantel-tray";

// "light" true, "dark" false, "system" the opposite of the system's dark mode (asked only then).
bool light_flag(preferences::ThemeMode theme, const std::function<bool()>& system_uses_dark_theme);

// The window icon from an SVG document; none after the warning of the step that failed.
std::optional<IconImage> window_icon(std::string_view svg);
// The tray tile decoded; none after the decoding warning.
std::optional<IconImage> tray_image(bool light);

// Where the icons go. An empty function is a target that does not exist (no window `main`,
// no tray icon): that half is skipped without a word. The picture is handed over, not copied:
// the window icon is a megabyte.
struct IconTargets {
  std::function<std::expected<void, std::string>(IconImage)> set_window_icon;
  std::function<std::expected<void, std::string>(IconImage)> set_tray_image;
};

// The window `main` and the tray icon kTrayId of the running application.
IconTargets shell_targets(shell::App& app);

void apply_to(const IconTargets& targets, bool light, std::string_view svg);
// apply_to the shell's targets with the built-in logo.
void apply(shell::App& app, bool light);

}  // namespace quorvantel::modules::theme_icon
