#pragma once
// One command call as its body sees it: the application, the state, the keyed arguments taken
// already (in the order of the command's row), and the reply, sent exactly once.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "commands/args.hpp"
#include "json/codec.hpp"
#include "shell/app.hpp"
#include "shell/command.hpp"

namespace quorvantel::state {
struct AppState;
}

namespace quorvantel::commands {

inline constexpr std::string_view kCommandsTarget = "quorvantel_lib::commands";

struct Call {
  shell::App app;
  std::shared_ptr<state::AppState> state;
  std::string name;
  std::vector<ArgValue> args;
  shell::Responder responder;

  template <class T>
  T& arg(std::size_t index) {
    return std::get<T>(args[index]);
  }
  void reply_null() { responder.resolve("null"); }
  template <class T>
  void reply(const T& value) {
    responder.resolve(json::to_json(value));
  }
  void fail(std::string text) { responder.reject(std::move(text)); }
};

using Body = void (*)(Call&);

}  // namespace quorvantel::commands
