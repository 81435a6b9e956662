#include "modules/native_dock/native_dock.hpp"

#include "log/log.hpp"

namespace quorvantel::modules::native_dock {
namespace {
constexpr std::string_view kTarget = "quorvantel_lib::modules::native_dock";
}

std::optional<NativeDockHandle> start_native_dock(shell::App, std::shared_ptr<stash::StashManager>,
                                                  std::shared_ptr<state::SharedPreferences>) {
  log::info(kTarget, "dock: asked to start; the native dock is not built yet, running without it");
  return std::nullopt;
}

void post_dock_refresh(const NativeDockHandle& dock) {
  log::debug(kTarget, "dock: refresh asked for window {}", dock.hwnd);
}

bool system_uses_dark_theme() {
  log::debug(kTarget, "dock: theme not read yet; taking dark");
  return true;
}

}  // namespace quorvantel::modules::native_dock
