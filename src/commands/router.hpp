#pragma once
// The commands of the web pages. The command bodies arrive with the command layer; until then
// the router serves none, and the shell answers each call "Command {} not found".

#include "shell/app.hpp"
#include "shell/command.hpp"

namespace quorvantel::commands {

bool command_router(shell::CommandInvocation& call);

// Shows and focuses `stash-search`, creating it when it does not exist.
shell::Result<void> open_stash_search(const shell::App& app);

}  // namespace quorvantel::commands
