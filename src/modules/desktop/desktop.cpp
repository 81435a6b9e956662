/*
 * Logs each request for the theme icon or launch at login at info level, with the flag turned into
 * a word, and leaves the app object untouched.
 */
#include "modules/desktop/desktop.hpp"

#include "log/log.hpp"

namespace quorvantel::modules::desktop {
namespace {
constexpr std::string_view kTarget = "quorvantel_lib::modules::desktop";
}

void apply_theme_icon(shell::App&, bool light) {
  log::info(kTarget, "theme_icon: asked for the {} icon; not built yet", light ? "light" : "dark");
}

void sync_launch_on_startup(shell::App&, bool enabled) {
  log::info(kTarget, "autostart: asked to {} launch at login; not built yet", enabled ? "enable" : "disable");
}

}  // namespace quorvantel::modules::desktop
