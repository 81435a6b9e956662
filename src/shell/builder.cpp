/*
 * Collects the parts of an application through chained setters and moves them into one shared
 * core. build runs the plugins' setup on the calling thread before it returns the App handle, so a
 * failed plugin yields an error and no App.
 */
#include "shell/builder.hpp"

#include "shell/core.hpp"

namespace quorvantel::shell {

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(std::function<bool(CommandInvocation&)> handler) {
  // Adapts a handler that needs no App to the two-argument form; whichever overload is called last
  // sets the one handler kept.
  return invoke_handler([handler = std::move(handler)](const App&, CommandInvocation& call) { return handler(call); });
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::folders(platform::AppFolders folders) {
  folders_ = std::move(folders);
  return *this;
}

Result<App> AppBuilder::build(AppConfig config, std::unique_ptr<Backend> backend) {
  if (!backend) return failure("no backend for the application");
  // Has to come before config is moved into the core, since the identifier moves with it.
  auto folders = folders_ ? std::move(*folders_) : platform::app_folders(config.identifier);
  auto core = std::make_shared<detail::Core>(std::move(config), std::move(backend), std::move(plugins_),
                                             std::move(handler_), std::move(setup_), std::move(folders));
  if (auto r = core->setup_plugins(); !r) return std::unexpected(r.error());
  return core->app();
}

}  // namespace quorvantel::shell
