#pragma once
// Assembles the application: plugins in order, the command handler, the setup hook, the
// configured windows, then the backend.

#include <memory>
#include <string>
#include <vector>

#include "platform/app_folders.hpp"
#include "shell/app.hpp"
#include "shell/backend.hpp"
#include "shell/command.hpp"
#include "shell/plugin.hpp"
#include "shell/web_config.hpp"

namespace quorvantel::shell {

// Called once, on the main thread, when the loop is ready and the configured windows exist.
using SetupHook = std::function<Result<void>(App&)>;

struct AppConfig {
  AppConfig(std::string identifier_ = {}, std::vector<WindowSpec> windows_ = {}, WebConfig web_ = {})
      : identifier(std::move(identifier_)), windows(std::move(windows_)), web(std::move(web_)) {}
  std::string identifier;           // names the folders, such as "com.quorvantel.desktop"
  std::vector<WindowSpec> windows;  // created, in order, when the loop is ready
  WebConfig web;                    // the pages of web windows
};

class AppBuilder {
 public:
  AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
  AppBuilder& invoke_handler(CommandHandler handler);
  AppBuilder& invoke_handler(std::function<bool(CommandInvocation&)> handler);
  AppBuilder& setup(SetupHook hook);
  // Replaces the platform's folders (tests give each run its own).
  AppBuilder& folders(platform::AppFolders folders);

  // Call on the thread that will run the loop. Sets up the plugins in order; the first
  // plugin error fails the build with "plugin {name}: {error}".
  Result<App> build(AppConfig config, std::unique_ptr<Backend> backend = make_default_backend());

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_;
  SetupHook setup_;
  std::optional<platform::AppFolders> folders_;
};

}  // namespace quorvantel::shell
