/*
 * Finds the running executable once, at setup, and manages an object that passes each
 * launch-at-login request to the platform layer with the same stored entry.
 */
#include "shell/plugins/autostart.hpp"

#include "platform/autostart.hpp"

namespace quorvantel::shell::plugins {
namespace {

class SystemLaunchAtLogin final : public LaunchAtLogin {
 public:
  SystemLaunchAtLogin(platform::AutostartEntry entry, std::string executable_error)
      : entry_(std::move(entry)), executable_error_(std::move(executable_error)) {}

  Result<bool> is_enabled() override {
    // A text here means the path lookup failed at setup and the entry was built with an empty
    // path, so the platform is not asked about it.
    if (!executable_error_.empty()) return std::unexpected(executable_error_);
    return platform::autostart_registered(entry_);
  }
  Result<void> enable() override {
    if (!executable_error_.empty()) return std::unexpected(executable_error_);
    return platform::register_autostart(entry_);
  }
  // Goes ahead even when the executable's path is unknown.
  Result<void> disable() override { return platform::unregister_autostart(entry_); }

 private:
  platform::AutostartEntry entry_;
  std::string executable_error_;
};

}  // namespace

Result<void> Autostart::setup(App& app) {
  auto executable = platform::running_executable();
  platform::AutostartEntry entry{display_name_, app.identifier(), executable ? *executable : std::string()};
  // Empty means the path is known; the operations test for that.
  std::string error = executable ? std::string() : "the program's path is unknown: " + executable.error();
  (void)app.manage<LaunchAtLogin>(std::make_shared<SystemLaunchAtLogin>(std::move(entry), std::move(error)));
  return {};
}

}  // namespace quorvantel::shell::plugins
