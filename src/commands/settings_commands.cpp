/*
 * Answers the settings page and spreads a preference change to what depends on it.
 * apply_preferences compares old and new first, then announces, swaps and saves the new values
 * before it touches the login entry, the icon, the dock and the engine. The dock and the engine
 * sit in slots that may be empty, each behind its own mutex, so both are tested under the lock
 * before use.
 */
#include "commands/settings_commands.hpp"

#include "commands/autostart.hpp"
#include "commands/notify.hpp"
#include "json/codec.hpp"
#include "log/log.hpp"
#include "modules/activation/slot.hpp"
#include "modules/theme_icon/theme_icon.hpp"
#include "platform/theme.hpp"
#include "state/app_state.hpp"

namespace quorvantel::commands {
namespace {

namespace activation = modules::activation;
namespace dock = modules::native_dock;

}  // namespace

// The toggle hotkey is compared on its own, so a change of it returns true even when the two
// engine configurations are equal.
bool engine_relevant_change(const preferences::Preferences& before, const preferences::Preferences& after) {
  return activation::engine_config_from(before) != activation::engine_config_from(after) ||
         before.dropZone.toggleHotkey != after.dropZone.toggleHotkey;
}

const PreferenceEffects& PreferenceEffects::real() {
  // Built at the first call and shared by later ones; C++ makes that first initialisation
  // thread-safe.
  static const PreferenceEffects effects{commands::sync_launch_on_startup, modules::theme_icon::apply,
                                         platform::system_uses_dark_theme};
  return effects;
}

// Each lock is taken on its own and let go before the next; the engine slot comes last, so
// the lock order (engine first, then preferences or dock) is never reversed.
void apply_preferences(Call& call, const PreferenceEffects& effects) {
  auto& state = *call.state;
  preferences::Preferences next = std::move(call.arg<preferences::Preferences>(0));
  const auto config = activation::engine_config_from(next);
  const auto before = state.preferences->get();
  // The comparisons must come before replace, which puts the new values in the store that before
  // was read from.
  const bool engine_changed = engine_relevant_change(*before, next);
  const bool login_changed = before->general.launchOnStartup != next.general.launchOnStartup;
  const bool theme_changed = before->general.theme != next.general.theme;

  call.app.emit(events::kPreferencesChanged, json::to_json(next));
  state.preferences->replace(next);
  // A failure to queue is logged and does not fail the command: the new values are already
  // announced and in memory.
  if (auto queued = state.persister->queue_save("preferences.json", next); !queued) {
    log::error(kCommandsTarget, "preferences: failed to queue save: {}", queued.error());
  }
  if (login_changed) effects.sync_launch_on_startup(call.app, next.general.launchOnStartup);
  if (theme_changed) effects.apply_theme_icon(call.app, modules::theme_icon::light_flag(next.general.theme, effects.system_uses_dark_theme));
  {
    std::lock_guard lock(state.dock.mutex);
    // Posted on every update, whichever setting changed, as long as a dock exists.
    if (state.dock.value) dock::post_dock_message(*state.dock.value, dock::WM_DOCK_PREFS_CHANGED, 0, 0);
  }
  if (engine_changed) {
    std::lock_guard lock(state.engine.mutex);
    if (state.engine.value) state.engine.value->set_config(config);
  }
  call.reply_null();
}

void get_app_info(Call& call) { call.reply(state::AppInfo{std::string(kAppVersion), std::string(app_platform_name())}); }

void get_system_accent(Call& call) {
  const auto accent = platform::system_accent_color();
  call.reply(state::AccentColor{accent.red, accent.green, accent.blue});
}

void get_preferences(Call& call) { call.reply(*call.state->preferences->get()); }

void update_preferences(Call& call) { apply_preferences(call, PreferenceEffects::real()); }

void start_activation(Call& call) {
  activation::start_in_slot(call.app, *call.state);
  call.reply_null();
}

void stop_activation(Call& call) {
  activation::stop_in_slot(*call.state);
  call.reply_null();
}

}  // namespace quorvantel::commands
