#pragma once
// The per-user endpoint through which a second launch reaches the running instance. One
// implementation per target: a Unix socket on Linux, a named mutex and a message window on Windows.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/types.hpp"

namespace quorvantel::shell {
class App;
}

namespace quorvantel::shell::detail {

// Held by the running instance: while it lives, later launches are handed to `on_message`.
class InstanceChannel {
 public:
  virtual ~InstanceChannel() = default;
};

// This user's endpoint for the application.
std::string default_instance_endpoint(const App& app);

// Becomes the running instance (a channel that calls `on_message`, from a thread of its own or
// the main thread, with each later launch's message), or hands `message` to the running
// instance and returns nullptr.
Result<std::unique_ptr<InstanceChannel>> claim_instance(const std::string& endpoint, const std::string& message,
                                                        std::function<void(std::string)> on_message);

// This process's arguments.
std::vector<std::string> process_arguments();

}  // namespace quorvantel::shell::detail
