#include "modules/desktop/desktop.hpp"

#include "log/log.hpp"

namespace quorvantel::modules::desktop {
namespace {
constexpr std::string_view kTarget = "quorvantel_lib::modules::desktop";
}

shell::Result<void> setup_tray(shell::App&) {
  log::info(kTarget, "tray: asked to create the tray icon; not built yet");
  return {};
}

void bring_main_window_forward(shell::App& app) {
  auto main = app.window("main");
  if (!main) {
    log::warn(kTarget, "bring_main_window_forward: no window main");
    return;
  }
  if (auto r = main->unminimize(); !r) log::warn(kTarget, "bring_main_window_forward: unminimize: {}", r.error());
  if (auto r = main->show(); !r) log::warn(kTarget, "bring_main_window_forward: show: {}", r.error());
  if (auto r = main->set_focus(); !r) log::warn(kTarget, "bring_main_window_forward: focus: {}", r.error());
}

}  // namespace quorvantel::modules::desktop
