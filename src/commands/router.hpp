#pragma once
// The commands of the web pages: one table of rows (name, arguments, how it runs, body). A
// call's name must match a row byte for byte; a window may call only what its grants list;
// then the keyed arguments are taken in the row's order and the body runs, on the main thread
// or as a task on the async runtime.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "commands/args.hpp"
#include "commands/call.hpp"
#include "shell/app.hpp"
#include "shell/command.hpp"

namespace quorvantel::commands {

enum class RunKind : std::uint8_t {
  main,      // the body runs on the main thread and replies before the router returns
  async,     // the body runs as a task on a runtime worker
  blocking,  // as async, with part of its work on the blocking pool
};

struct CommandRow {
  std::string_view name;
  bool app = false;    // takes the application handle
  bool state = false;  // takes the application state
  std::array<ArgSpec, 2> keys{};  // keyed arguments in order; an empty key ends the list
  RunKind runs = RunKind::main;
  Body body = nullptr;
};

std::span<const CommandRow> command_table();
const CommandRow* find_command(std::string_view name);

// Serves a call, or returns false (having run nothing) for a name without a row.
bool command_router(const shell::App& app, shell::CommandInvocation& call);

}  // namespace quorvantel::commands
