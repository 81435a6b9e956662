#include "commands/router.hpp"

#include "log/log.hpp"

namespace quorvantel::commands {

bool command_router(shell::CommandInvocation& call) {
  log::info("quorvantel_lib::commands", "commands: {} asked; no command is built yet", call.name);
  return false;
}

shell::Result<void> open_stash_search(const shell::App& app) {
  if (auto window = app.window("stash-search")) {
    if (auto shown = window->show(); !shown) return shown;
    return window->set_focus();
  }
  shell::WindowSpec spec;
  spec.label = "stash-search";
  spec.url = "index.html#search";
  spec.title = "Quorvantel Search";
  spec.inner_size = {560, 440};
  auto created = app.create_window(std::move(spec));
  if (!created) return shell::failure(created.error());
  return {};
}

}  // namespace quorvantel::commands
