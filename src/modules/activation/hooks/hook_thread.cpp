/*
 * Blocks the calling thread inside the listener until it stops or fails. The sender is taken by
 * value, so this thread's hold on the channel ends with the call.
 */
#include "log/log.hpp"
#include "modules/activation/hooks/listener.hpp"

namespace quorvantel::modules::activation::hooks {

void hook_thread_main(Listener& listener, InputChannel::Sender sender, std::atomic<bool>& displays_changed) {
  auto result = listener.run([&sender](const InputEvent& event) { (void)sender.try_send(event); }, displays_changed);
  if (!result) {
    log::warn("quorvantel_lib::modules::activation::hooks", "hooks: listening failed: {} (system error {})",
              result.error().kind, result.error().code);
  }
}

}  // namespace quorvantel::modules::activation::hooks
