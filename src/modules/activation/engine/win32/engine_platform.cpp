// The engine's view of Windows: the async key state, the cursor and the shell's notification
// state (full screen, busy, presentation mode).

#include <windows.h>
#include <shellapi.h>

#include <chrono>

#include "modules/activation/engine/ports.hpp"
#include "modules/activation/engine/win32/fullscreen_rule.hpp"
#include "modules/activation/hooks/key_codes.hpp"

namespace quorvantel::modules::activation::engine {
namespace {

// How long one answer of the shell is reused before it is asked again.
constexpr auto kFullscreenCache = std::chrono::milliseconds(500);

// Asks Windows afresh for keys, button and pointer at each call; only the full-screen answer is
// kept between calls.
class WinEnginePlatform final : public EnginePlatform {
 public:
  bool fullscreen_app_active() override {
    const auto now = std::chrono::steady_clock::now();
    if (asked_at_ && now - *asked_at_ < kFullscreenCache) return cached_;
    asked_at_ = now;
    QUERY_USER_NOTIFICATION_STATE state{};
    const HRESULT queried = SHQueryUserNotificationState(&state);
    // A failed query is cached as false like any other answer, so it holds for the next 500 ms.
    cached_ = notification_state_blocks(queried, state);
    return cached_;
  }

  bool key_is_down(const HookKey& key) override {
    const auto vk = hooks::virtual_key_of(key);
    // A key without a virtual key code cannot be asked about and counts as down, so it is not
    // dropped as a lost release.
    if (!vk) return true;
    // The top bit says the key is down now; the other bits must be masked out, as they do not tell
    // the present state.
    return (GetAsyncKeyState(static_cast<int>(*vk)) & 0x8000) != 0;
  }

  bool left_button_is_down() override {
    // The async state goes by physical buttons, so with swapped buttons the logical left one is
    // the physical right.
    const int button = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    return (GetAsyncKeyState(button) & 0x8000) != 0;
  }

  std::optional<std::pair<double, double>> pointer_position() override {
    POINT p{};
    if (!GetCursorPos(&p)) return std::nullopt;
    return std::pair<double, double>(p.x, p.y);
  }

 private:
  std::optional<std::chrono::steady_clock::time_point> asked_at_;
  bool cached_ = false;
};

}  // namespace

std::shared_ptr<EnginePlatform> make_engine_platform() { return std::make_shared<WinEnginePlatform>(); }

}  // namespace quorvantel::modules::activation::engine
