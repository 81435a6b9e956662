#pragma once
// The settings page's commands: facts about the application and the system, reading and
// replacing the preferences (with the change told to every part that depends on it, each only
// as far as its own settings changed), and starting and stopping the activation engine.

#include <functional>
#include <string_view>

#include "commands/call.hpp"
#include "preferences/preferences.hpp"
#include "shell/app.hpp"

namespace quorvantel::commands {

inline constexpr std::string_view kAppVersion = "0.3.1";
// "windows" or "linux": the target this build runs on.
std::string_view app_platform_name();

// Whether the engine must hear of the change: its eight configuration fields or the toggle
// hotkey differ (numbers numerically, texts byte for byte, the trigger list in order).
bool engine_relevant_change(const preferences::Preferences& before, const preferences::Preferences& after);

// The desktop calls a preference change makes; tests replace them.
struct PreferenceEffects {
  std::function<void(shell::App&, bool enabled)> sync_launch_on_startup;
  std::function<void(shell::App&, bool light)> apply_theme_icon;
  std::function<bool()> system_uses_dark_theme;
  static const PreferenceEffects& real();
};

// update_preferences with the given effects: emit, swap, save, then launch at login, the
// icon, the dock and the engine.
void apply_preferences(Call& call, const PreferenceEffects& effects);

void get_app_info(Call& call);
void get_system_accent(Call& call);
void get_preferences(Call& call);
void update_preferences(Call& call);
void start_activation(Call& call);
void stop_activation(Call& call);

}  // namespace quorvantel::commands
