/*
 * Turns a theme choice into two pictures and hands each to its target: an SVG string is parsed and
 * rasterised for the window, a PNG is decoded for the tray. apply builds the targets from the
 * running shell, and apply_to makes both pictures and calls the setters. A picture step that fails
 * logs its own warning and yields an empty optional, so apply_to only has to test for a value.
 */
#include "modules/theme_icon/theme_icon.hpp"

#include <utility>

#include "log/log.hpp"
#include "modules/augment/convert/image/decode.hpp"
#include "modules/theme_icon/embedded.hpp"
#include "modules/theme_icon/svg_raster.hpp"
#include "shell/image.hpp"
#include "shell/native_window.hpp"
#include "shell/tray.hpp"

namespace quorvantel::modules::theme_icon {

namespace image = augment::convert::image;

bool light_flag(preferences::ThemeMode theme, const std::function<bool()>& system_uses_dark_theme) {
  switch (theme) {
    case preferences::ThemeMode::light: return true;
    case preferences::ThemeMode::dark: return false;
    case preferences::ThemeMode::system: break;
  }
  // Explicit themes have returned by now, so the callback may be empty for them; for the system
  // theme it must be set, as calling an empty std::function throws.
  return !system_uses_dark_theme();
}

std::optional<IconImage> window_icon(std::string_view svg) {
  const auto side = kWindowIconSide;
  auto document = parse_svg(svg);
  if (!document) {
    log::warn(kLogTarget,
              "theme_icon: SVG parse failed ({}px): {} -- check for '--' inside XML comments, stray tags, or missing "
              "xmlns on root",
              side, document.error());
    return std::nullopt;
  }
  auto raster = rasterise(*document, side);
  // The move passes on the pixel buffer, 512 x 512 x 4 = 1,048,576 bytes, without copying it.
  if (raster) return std::move(*raster);
  if (raster.error() == RasterError::allocation) {
    log::warn(kLogTarget, "theme_icon: pixmap allocation failed for {}x{} -- system out of memory? falling back to caller default",
              side, side);
  } else {
    log::warn(kLogTarget,
              "theme_icon: rasterisation produced an all-transparent {}x{} pixmap -- SVG tree rendered nothing. Check "
              "viewBox vs path coords; returning None so callers can fall back instead of flashing a blank icon",
              side, side);
  }
  return std::nullopt;
}

std::optional<IconImage> tray_image(bool light) {
  auto decoded = image::decode_bytes(tray_png(light), image::SourceFormat::png);
  if (!decoded) {
    log::warn(kLogTarget, "theme_icon: PNG decode failed: {}", decoded.error());
    return std::nullopt;
  }
  return IconImage{decoded->image.width, decoded->image.height, std::move(decoded->image.rgba)};
}

void apply_to(const IconTargets& targets, bool light, std::string_view svg) {
  // The picture is made before the setter is tested, so a bad SVG is logged even when there is no
  // window to receive it.
  if (auto icon = window_icon(svg); icon && targets.set_window_icon) {
    if (auto set = targets.set_window_icon(std::move(*icon)); !set) {
      log::warn(kLogTarget, "theme_icon: window.set_icon failed: {}", set.error());
    }
  }
  if (auto tile = tray_image(light); tile && targets.set_tray_image) {
    if (auto set = targets.set_tray_image(std::move(*tile)); !set) {
      log::warn(kLogTarget, "theme_icon: tray.set_icon failed: {}", set.error());
    }
  }
}

IconTargets shell_targets(shell::App& app) {
  auto image = [](IconImage i) { return shell::Image{i.width, i.height, std::move(i.rgba)}; };
  IconTargets targets;
  if (auto main = app.window("main")) {
    // The closure keeps its own copy of the window handle, because the local `main` is gone by the
    // time the setter runs.
    targets.set_window_icon = [window = *main, image](IconImage i) {
      return shell::set_window_icon(window, image(std::move(i)));
    };
  }
  if (auto tray = shell::tray_by_id(app, kTrayId)) {
    targets.set_tray_image = [tray = *tray, image](IconImage i) { return tray.set_image(image(std::move(i))); };
  }
  return targets;
}

void apply(shell::App& app, bool light) { apply_to(shell_targets(app), light, logo_svg()); }

}  // namespace quorvantel::modules::theme_icon
