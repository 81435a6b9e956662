#pragma once
// Commands of the web pages. The shell hands each call to the installed handler on the main
// thread; the handler replies through the invocation's responder, exactly once, at once or later
// from any thread.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "shell/types.hpp"

namespace quorvantel::shell {

// A reply: the result's JSON text, or an error text.
using CommandReply = std::expected<std::string, std::string>;
using ReplyFn = std::function<void(CommandReply)>;

class Responder {
 public:
  Responder() = default;
  explicit Responder(ReplyFn reply, std::string command = {});
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&&) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  // A call dropped unanswered is answered with an error, so the page never waits forever.
  ~Responder();

  // Only the first reply goes out; later ones are ignored.
  void reply(CommandReply reply);
  void resolve(std::string json_text) { reply(CommandReply(std::move(json_text))); }
  void reject(std::string error) { reply(std::unexpected(std::move(error))); }
  bool replied() const;

 private:
  struct State {
    ReplyFn reply;
    std::string command;
    std::atomic<bool> done{false};
  };
  std::shared_ptr<State> state_;
};

// The arguments as a page sends them: a JSON value, or a raw byte body.
struct CommandArgs {
  json::Value value = json::Value::object();
  std::optional<std::string> bytes;  // set: a raw byte body, and `value` is not used
  // For each top-level key, the first key written twice: the key itself at the top level,
  // else one inside its value. A parsed value keeps only the last of the twins.
  std::map<std::string, std::string, std::less<>> duplicates;
};

// Parses a page's argument text; blank text is the empty object.
json::Result<CommandArgs> parse_command_args(std::string_view text);

struct CommandInvocation {
  std::string name;
  std::optional<std::string> window;  // the calling window; none: a caller inside the process
  CommandArgs args;
  Responder responder;
};

class App;

// Returns whether it served the call; on false the shell answers "Command {} not found".
using CommandHandler = std::function<bool(const App&, CommandInvocation&)>;

}  // namespace quorvantel::shell
