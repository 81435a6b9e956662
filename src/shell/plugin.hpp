#pragma once
// A facility registered on the application builder. Plugins are set up in the order they were
// registered, when the application is built, and see every run event before the app's callback.

#include <string_view>

#include "shell/types.hpp"

namespace quorvantel::shell {

class App;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Runs on the main thread while the application is built; an error fails the build.
  // A plugin that decides the process should not start (a second instance) calls app.exit().
  virtual Result<void> setup(App& app) = 0;
  virtual void on_run_event(App&, const RunEvent&) {}
};

}  // namespace quorvantel::shell
