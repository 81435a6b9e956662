#pragma once
// The system's colour scheme and accent colour, and a watch on changes. Windows reads the
// registry (its change notice is the dock window's WM_SETTINGCHANGE "ImmersiveColorSet", so
// the watch there never calls back); Linux asks the desktop portal's Settings over D-Bus,
// then the toolkit's own settings, else takes the light scheme. Safe to call from any thread.

#include <cstdint>
#include <functional>
#include <memory>

namespace quorvantel::platform {

struct AccentColor {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const AccentColor&) const = default;
};

// When the system gives none.
inline constexpr AccentColor kFallbackAccent{10, 132, 255};

AccentColor system_accent_color();

// Windows: true when the apps' setting says dark or cannot be read. Linux: true when the
// portal or the toolkit prefers dark; false when neither says.
bool system_uses_dark_theme();

// Calls `on_change` after the system's scheme or accent changed, until the subscription is
// dropped. On Linux a portal signal calls it on a thread of its own, a change of the toolkit's
// settings on GTK's main thread; it must not block.
class ThemeSubscription {
 public:
  struct State;
  ThemeSubscription() = default;
  explicit ThemeSubscription(std::shared_ptr<State> state) : state_(std::move(state)) {}
  ThemeSubscription(ThemeSubscription&&) noexcept = default;
  ThemeSubscription& operator=(ThemeSubscription&&) noexcept;
  ~ThemeSubscription();

 private:
  void stop();
  std::shared_ptr<State> state_;
};

ThemeSubscription watch_system_theme(std::function<void()> on_change);

}  // namespace quorvantel::platform
