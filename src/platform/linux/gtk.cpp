#include "platform/linux/gtk.hpp"

#include <gtk/gtk.h>

namespace quorvantel::platform {

// gtk_init_check opens the default display; a failed attempt may be repeated once a display
// exists, so nothing is remembered here but what GDK itself holds.
bool ensure_gtk_display() {
  if (gdk_display_get_default() != nullptr) return true;
  return gtk_init_check(nullptr, nullptr) && gdk_display_get_default() != nullptr;
}

}  // namespace quorvantel::platform
