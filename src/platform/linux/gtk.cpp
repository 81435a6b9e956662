#include "platform/linux/gtk.hpp"

#include <gtk/gtk.h>

namespace quorvantel::platform {

// The program's only call of gtk_init_check, which opens the default display; a failed attempt
// may be repeated once a display exists, so nothing is remembered here but what GDK holds.
bool ensure_gtk_display() {
  if (gdk_display_get_default() != nullptr) return true;
  // The windows' input shapes, move drags and the drag sentinel are X11's.
  gdk_set_allowed_backends("x11");
  return gtk_init_check(nullptr, nullptr) && gdk_display_get_default() != nullptr;
}

}  // namespace quorvantel::platform
