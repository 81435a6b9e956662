#include "platform/linux/gtk.hpp"

#include <gtk/gtk.h>

#include <mutex>

namespace quorvantel::platform {

// The program's only call of gtk_init_check, which opens the default display; a failed attempt
// may be repeated once a display exists, so nothing is remembered here but what GDK holds.
bool ensure_gtk_display() {
  if (gdk_display_get_default() != nullptr) return true;
  // The windows' input shapes, move drags and the drag sentinel are X11's. Once only: GDK keeps
  // a copy of each choice and never frees the one before.
  static std::once_flag backends;
  std::call_once(backends, [] { gdk_set_allowed_backends("x11"); });
  return gtk_init_check(nullptr, nullptr) && gdk_display_get_default() != nullptr;
}

}  // namespace quorvantel::platform
