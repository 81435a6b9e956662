#pragma once
// The platform's global input hook: one listener observes every keyboard and mouse event of
// the desktop on the thread that runs it, lets each go on to its target, and hands it to a
// callback that must return at once. `stop` (from any thread) removes the hooks and makes
// `run` return. One implementation per target (linux/, win32/).

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "modules/activation/hooks/channel.hpp"
#include "modules/activation/hooks/input_event.hpp"

namespace quorvantel::modules::activation::hooks {

struct ListenError {
  std::string kind;
  std::uint32_t code = 0;
};

class Listener {
 public:
  virtual ~Listener() = default;
  // Returns after `stop`, or at once with an error when the hooks cannot be installed.
  // `displays_changed` is set whenever the monitor layout changes.
  virtual std::expected<void, ListenError> run(const std::function<void(const InputEvent&)>& on_event,
                                               std::atomic<bool>& displays_changed) = 0;
  virtual void stop() = 0;
};

std::unique_ptr<Listener> make_platform_listener();

// The body of `quorvantel-hook`: runs the listener, each event one non-blocking send; a
// full or closed channel drops the event. A listener failure is logged once.
void hook_thread_main(Listener& listener, InputChannel::Sender sender, std::atomic<bool>& displays_changed);

}  // namespace quorvantel::modules::activation::hooks
