#include "shell/command.hpp"

#include <fmt/format.h>

namespace quorvantel::shell {

Responder::Responder(ReplyFn reply, std::string command) : state_(std::make_shared<State>()) {
  state_->reply = std::move(reply);
  state_->command = std::move(command);
}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    if (state_ && !replied()) {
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
  if (!state_ || state_->done.exchange(true)) return;
  if (state_->reply) state_->reply(std::move(reply));
}

bool Responder::replied() const { return !state_ || state_->done.load(); }

}  // namespace quorvantel::shell
