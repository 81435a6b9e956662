#pragma once
// A dock window for tests: records every call in order, keeps the last presented frame, and
// has a settable clock, screen and modifier keys. Timers never fire by themselves: the test
// reads which are armed and calls the handlers.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "modules/native_dock/dock_port.hpp"

namespace quorvantel::fakes {

class FakeDockPort final : public modules::native_dock::DockWindowPort {
 public:
  using Instant = modules::native_dock::Instant;
  using ModifierKey = modules::native_dock::ModifierKey;

  struct Call {
    enum class Kind : std::uint8_t { present, show, hide, set_timer, kill_timer };
    Kind kind;
    std::int32_t x = 0, y = 0;           // present
    std::uint32_t width = 0, height = 0;  // present
    std::uint32_t timer = 0;             // set_timer, kill_timer
    std::chrono::milliseconds period{0};  // set_timer
  };

  // Settable state.
  modules::native_dock::ScreenSize screen{1920, 1080};
  std::array<bool, 4> keys{};  // by ModifierKey
  Instant clock{std::chrono::hours(1000)};
  bool window_visible = false;

  void advance(std::chrono::nanoseconds d) { clock += d; }
  void hold(ModifierKey key, bool held = true) { keys[static_cast<std::size_t>(key)] = held; }

  // What was recorded.
  std::vector<Call> calls;
  std::optional<modules::native_dock::render::Pixmap> last_frame;  // a copy of the last presented canvas
  bool keep_frames = true;                                           // off: only the call is recorded
  std::int32_t last_x = 0, last_y = 0;
  std::map<std::uint32_t, std::chrono::milliseconds> armed;  // timer id -> period

  std::size_t count(Call::Kind kind) const;
  std::vector<Call> calls_of(Call::Kind kind) const;
  bool timer_armed(std::uint32_t id) const { return armed.contains(id); }
  void clear_calls() { calls.clear(); }

  modules::native_dock::ScreenSize primary_screen_size() override { return screen; }
  bool modifier_held(ModifierKey key) override { return keys[static_cast<std::size_t>(key)]; }
  void present(const modules::native_dock::render::Pixmap& canvas, std::int32_t x, std::int32_t y) override;
  bool visible() override { return window_visible; }
  void show_no_activate() override;
  void hide() override;
  void set_timer(std::uint32_t id, std::chrono::milliseconds period) override;
  void kill_timer(std::uint32_t id) override;
  Instant now() override { return clock; }
};

}  // namespace quorvantel::fakes
