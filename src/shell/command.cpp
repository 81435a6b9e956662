/*
 * Makes sure a command call gets one reply, and parses the argument text of such calls. A
 * Responder's atomic flag lets the first reply through, and destroying or overwriting an
 * unanswered one sends an error instead. The parser's callback notes keys written twice while the
 * text is read, because the finished value no longer shows them.
 */
#include "shell/command.hpp"

#include <fmt/format.h>

#include <set>
#include <vector>

namespace quorvantel::shell {

Responder::Responder(ReplyFn reply, std::string command) : state_(std::make_shared<State>()) {
  state_->reply = std::move(reply);
  state_->command = std::move(command);
}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    if (state_ && !replied()) {
      // Building or sending the error may throw, and an exception leaving this noexcept operator
      // would end the process.
      try {
        reject(fmt::format("command {} was dropped without a reply", state_->command));
      } catch (...) {
      }
    }
    state_ = std::move(other.state_);
  }
  return *this;
}

Responder::~Responder() {
  if (!state_ || replied()) return;
  try {
    reject(fmt::format("command {} was dropped without a reply", state_->command));
  } catch (...) {
  }
}

void Responder::reply(CommandReply reply) {
  // exchange lets one of several racing threads see false, so a late or second reply falls through
  // here.
  if (!state_ || state_->done.exchange(true)) return;
  if (state_->reply) state_->reply(std::move(reply));
}

bool Responder::replied() const { return !state_ || state_->done.load(); }

json::Result<CommandArgs> parse_command_args(std::string_view text) {
  CommandArgs out;
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return out;
  // One set of keys per open object; depth 1 is the arguments object itself.
  std::vector<std::set<std::string>> seen;
  std::vector<bool> is_object;  // per open container
  std::string top_key;
  auto callback = [&](int, nlohmann::json::parse_event_t event, json::Value& parsed) {
    using E = nlohmann::json::parse_event_t;
    switch (event) {
      case E::object_start:
        seen.emplace_back();
        is_object.push_back(true);
        break;
      case E::array_start: is_object.push_back(false); break;
      case E::object_end:
        if (!seen.empty()) seen.pop_back();
        if (!is_object.empty()) is_object.pop_back();
        break;
      case E::array_end:
        if (!is_object.empty()) is_object.pop_back();
        break;
      case E::key: {
        const auto& key = parsed.get_ref<const std::string&>();
        // For {"a":{"b":1,"b":2}}, key a is met with one container open and becomes top_key; the
        // second b fails to insert into the inner set, so duplicates gets a -> b. try_emplace
        // keeps the first twin found under a. When the outermost container is an array, nothing is
        // recorded.
        const bool top = is_object.size() == 1;
        if (top) top_key = key;
        const bool twice = !seen.empty() && !seen.back().insert(key).second;
        if (twice && !top_key.empty() && is_object.front()) out.duplicates.try_emplace(top_key, key);
        break;
      }
      default: break;
    }
    // True keeps the parsed element; false would drop it from the value.
    return true;
  };
  try {
    out.value = json::Value::parse(text.begin(), text.end(), callback);
  } catch (const nlohmann::json::exception& e) {
    return json::fail(e.what());
  }
  return out;
}

}  // namespace quorvantel::shell
