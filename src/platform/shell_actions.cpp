/*
 * Chooses the ShellActions object callers get: the one in a shared atomic pointer or, while that
 * is null, the system's.
 */
#include "platform/shell_actions.hpp"

#include <atomic>

namespace quorvantel::platform {
namespace {
std::atomic<ShellActions*> installed{nullptr};
}  // namespace

ShellActions& shell_actions() {
  ShellActions* actions = installed.load(std::memory_order_acquire);
  return actions != nullptr ? *actions : system_shell_actions();
}

ShellActions* testing::install_shell_actions(ShellActions* actions) {
  // Only the pointer is swapped; neither object is deleted here.
  return installed.exchange(actions, std::memory_order_acq_rel);
}

}  // namespace quorvantel::platform
