#pragma once
// Raising a native window to the foreground as far as the system allows; one implementation per
// target (win32/, linux/). Failures are logged, never returned.

namespace quorvantel::modules::tray {

// `native` is the shell's native handle of the window (HWND, GtkWindow*).
void raise_to_foreground(void* native);

}  // namespace quorvantel::modules::tray
