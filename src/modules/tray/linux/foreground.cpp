// The Linux twin: raise the window and present it with the X server's current time, which
// window managers' focus-stealing prevention accepts where "no time" is often refused.

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "modules/tray/foreground.hpp"

namespace quorvantel::modules::tray {

void raise_to_foreground(void* native) {
  if (native == nullptr || !GTK_IS_WINDOW(native)) return;
  auto* window = GTK_WINDOW(native);
  guint32 time = GDK_CURRENT_TIME;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk != nullptr) {
    gdk_window_raise(gdk);
    if (GDK_IS_X11_WINDOW(gdk)) time = gdk_x11_get_server_time(gdk);
  }
  gtk_window_present_with_time(window, time);
}

}  // namespace quorvantel::modules::tray
