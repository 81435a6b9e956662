#pragma once
// The launch-at-login facility: it knows the running program's executable and registers it,
// with no arguments, to start when the user signs in. Set up, it is the app's managed
// `LaunchAtLogin` (tests manage one of their own).

#include <memory>
#include <string>

#include "shell/app.hpp"
#include "shell/plugin.hpp"

namespace quorvantel::shell::plugins {

class LaunchAtLogin {
 public:
  virtual ~LaunchAtLogin() = default;
  // Whether the system would start this very program at sign-in.
  virtual Result<bool> is_enabled() = 0;
  virtual Result<void> enable() = 0;
  virtual Result<void> disable() = 0;
};

class Autostart final : public Plugin {
 public:
  // `display_name` names the registration (the Run value, the entry's Name).
  explicit Autostart(std::string display_name) : display_name_(std::move(display_name)) {}
  std::string_view name() const override { return "autostart"; }
  // An executable that cannot be found is no failure of the build: each operation then
  // answers that error.
  Result<void> setup(App& app) override;

 private:
  std::string display_name_;
};

}  // namespace quorvantel::shell::plugins
