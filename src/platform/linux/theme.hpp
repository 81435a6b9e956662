#pragma once
// The toolkit's dark preference, for the theme reader when the desktop portal has none: the
// GTK side reads its settings (gtk-application-prefer-dark-theme, a gtk-theme-name ending in
// "-dark") on its main thread once GTK runs and hands the answer over here for other threads;
// a changed answer reaches every watch_system_theme subscriber, as a portal signal would.

#include <optional>

namespace quorvantel::platform::linux_theme {

void remember_toolkit_prefers_dark(bool dark);

// The portal's own answer: none without a portal or when it has no preference. Any thread.
std::optional<bool> portal_prefers_dark();

}  // namespace quorvantel::platform::linux_theme
