#pragma once
// The system's side of a shell window: its icon and its native handle.

#include "shell/image.hpp"
#include "shell/types.hpp"
#include "shell/window.hpp"

namespace quorvantel::shell {

// The window's icon, in the sizes the system uses (posted to the main thread from elsewhere).
Result<void> set_window_icon(const Window& window, Image image);
// The system's handle of the window (HWND on Windows, GtkWindow* on Linux); main thread only.
Result<void*> native_handle(const Window& window);

}  // namespace quorvantel::shell
