/*
 * Builds the tray icon with its menu and carries out the clicks. setup_tray makes the items, the
 * menu and the icon in that order and registers on_menu_event, which picks an action by the item's
 * id string. The ids in the item table and those compared in the handler must therefore stay the
 * same. Dock and engine actions go through the shared application state, each under the mutex of
 * the slot it uses; quitting and opening the settings need only the app.
 */
#include "modules/tray/tray.hpp"

#include <array>
#include <mutex>

#include "json/text.hpp"
#include "log/log.hpp"
#include "modules/activation/engine/activation_engine.hpp"
#include "modules/native_dock/native_dock.hpp"
#include "modules/tray/foreground.hpp"
#include "shell/native_window.hpp"
#include "shell/tray.hpp"
#include "state/app_state.hpp"

namespace quorvantel::modules::tray {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::modules::tray";

void show_dock(state::AppState& state) {
  // Held to the end of the function, so the dock behind the reference cannot be replaced by
  // another holder of this mutex before the message is posted.
  std::lock_guard lock(state.dock.mutex);
  if (!state.dock.value) return;
  const auto& dock = *state.dock.value;
  {
    // The request is stored before the message is posted, so it is in place whenever the message
    // is handled. The inner lock ends with this block and is not held while posting. Lock order is
    // the dock slot first, then the request.
    std::lock_guard request(dock.show_request->mutex);
    dock.show_request->request = native_dock::DockShowRequest{-1.0, -1.0};
  }
  native_dock::post_dock_message(dock, native_dock::WM_DOCK_SHOW, 0, 0);
}

void hide_dock(state::AppState& state) {
  std::lock_guard lock(state.dock.mutex);
  if (state.dock.value) native_dock::post_dock_message(*state.dock.value, native_dock::WM_DOCK_HIDE, 0, 0);
}

// Stopping joins the engine thread while the slot is held, as every user of the slot expects.
void toggle_pause(state::AppState& state) {
  // The running() check and the call it leads to share one lock, so no other holder of it can
  // start or stop the engine in between.
  std::lock_guard lock(state.engine.mutex);
  if (!state.engine.value) return;
  if (state.engine.value->running()) {
    state.engine.value->stop();
  } else {
    state.engine.value->start();
  }
}

}  // namespace

// JSON's string form escapes exactly what the log line must: quotes, backslashes and controls.
std::string debug_quoted(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

shell::Result<void> setup_tray(shell::App& app) {
  struct Row {
    std::string_view id;
    std::string_view label;
  };
  constexpr std::array<Row, 5> kItems = {{{"open_settings", "Open Settings"},
                                          {"show_dock", "Show Dock"},
                                          {"hide_dock", "Hide Dock"},
                                          {"toggle_pause", "Pause"},
                                          {"quit", "Quit"}}};
  std::vector<shell::MenuEntry> entries;
  for (std::size_t i = 0; i < kItems.size(); ++i) {
    // Index 3 is the Pause row, so the menu shows the settings and dock items, a separator, then
    // Pause and Quit. A row added above Pause means raising this index too.
    if (i == 3) entries.emplace_back(shell::MenuSeparator{});
    auto item = shell::make_menu_item(std::string(kItems[i].id), std::string(kItems[i].label));
    if (!item) return std::unexpected(item.error());
    entries.emplace_back(std::move(*item));
  }
  auto menu = shell::make_menu(std::move(entries));
  if (!menu) return std::unexpected(menu.error());

  shell::TrayIconSpec spec;
  spec.id = std::string(kTrayId);
  spec.menu = std::move(*menu);
  spec.tooltip = "Quorvantel";
  // A missing icon is not an error: the tray is still created without a picture, and its menu is
  // wired as usual.
  if (auto icon = shell::default_window_icon(app)) {
    spec.image = *icon;
  } else {
    log::warn(kTarget,
              "tray: the default window icon is missing, so the tray icon will be invisible; check the bundle "
              "icon list of the application configuration");
  }
  spec.on_menu_event = on_menu_event;
  spec.menu_on_left_click = true;

  auto icon = shell::create_tray_icon(app, std::move(spec));
  if (!icon) return std::unexpected(icon.error());
  log::info(kTarget, "tray: setup_tray completed successfully (icon attached, menu wired)");
  return {};
}

void on_menu_event(shell::App& app, const shell::MenuEvent& event) {
  log::info(kTarget, "tray: on_menu_event id={}", debug_quoted(event.id));
  const std::string_view id = event.id;
  if (id == "quit") {
    app.exit(0);
  } else if (id == "open_settings") {
    bring_main_window_forward(app);
  } else if (id == "show_dock" || id == "hide_dock" || id == "toggle_pause") {
    // The state is looked up only for the ids that need it, so quitting and opening the settings
    // work even before it is registered.
    auto state = app.state<state::AppState>();
    if (!state) {
      log::error(kTarget, "tray: the application state is not registered yet");
      return;
    }
    if (id == "show_dock") show_dock(*state);
    if (id == "hide_dock") hide_dock(*state);
    if (id == "toggle_pause") toggle_pause(*state);
  }
}

void bring_main_window_forward(shell::App& app) {
  auto main = app.window("main");
  if (!main) {
    log::warn(kTarget, "bring_main_window_forward: main window not found");
    return;
  }
  // A failed step does not end the sequence, since a later one may still bring the window forward.
  // Restoring and showing come first, so that raising and focusing act on a window that can be
  // seen.
  if (auto r = main->unminimize(); !r) log::warn(kTarget, "bring_main_window_forward: unminimize failed: {}", r.error());
  if (auto r = main->show(); !r) log::warn(kTarget, "bring_main_window_forward: show failed: {}", r.error());
  if (auto native = shell::native_handle(*main)) raise_to_foreground(*native);
  if (auto r = main->set_focus(); !r) log::warn(kTarget, "bring_main_window_forward: set_focus failed: {}", r.error());
}

}  // namespace quorvantel::modules::tray
