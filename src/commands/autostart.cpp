/*
 * Compares the registered launch-at-login state with the wanted one and changes it only on a
 * difference.
 */
#include "commands/autostart.hpp"

#include "commands/call.hpp"
#include "log/log.hpp"
#include "shell/plugins/autostart.hpp"

namespace quorvantel::commands {

void sync_launch_on_startup(shell::App& app, bool enabled) {
  const auto facility = app.state<shell::plugins::LaunchAtLogin>();
  // Stays false without a facility or after a failed query, so asking for "off" then returns
  // quietly, while asking for "on" goes on to try.
  bool registered = false;
  if (facility) {
    if (auto now = facility->is_enabled()) registered = *now;
  }
  if (registered == enabled) return;
  // This text reaches the warning only when no facility exists.
  shell::Result<void> done = std::unexpected(std::string("the launch-at-login facility is not set up"));
  if (facility) done = enabled ? facility->enable() : facility->disable();
  if (done) {
    log::info(kCommandsTarget, "autostart: launch-on-startup={}", enabled);
  } else {
    log::warn(kCommandsTarget, "autostart: failed to set launch-on-startup={}: {}", enabled, done.error());
  }
}

}  // namespace quorvantel::commands
