#include "shell/linux/gtk_init.hpp"

#include <gtk/gtk.h>

#include <atomic>
#include <mutex>
#include <string_view>

#include "log/log.hpp"
#include "platform/linux/theme.hpp"

namespace quorvantel::shell::linux_gtk {
namespace {

std::once_flag once;
std::atomic<bool> ready{false};

bool settings_prefer_dark(GtkSettings* settings) {
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
  const bool dark_name = theme != nullptr && std::string_view(theme).ends_with("-dark");
  g_free(theme);
  return prefer_dark != FALSE || dark_name;
}

// The theme reader runs on other threads, where GtkSettings must not be touched: hand it the
// answer now and whenever the settings change.
void on_settings_changed(GObject* settings, GParamSpec*, gpointer) {
  platform::linux_theme::remember_toolkit_prefers_dark(settings_prefer_dark(GTK_SETTINGS(settings)));
}

void follow_toolkit_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return;
  platform::linux_theme::remember_toolkit_prefers_dark(settings_prefer_dark(settings));
  g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_settings_changed), nullptr);
  g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_settings_changed), nullptr);
}

}  // namespace

bool init_gtk_on_main_thread() {
  std::call_once(once, [] {
    // The windows' input shapes, move drags and the drag sentinel are X11's.
    gdk_set_allowed_backends("x11");
    ready = gtk_init_check(nullptr, nullptr) != FALSE;
    if (ready) {
      follow_toolkit_theme();
    } else {
      log::info("quorvantel_lib::shell::linux", "shell: no display; windows are recorded, not shown");
    }
  });
  return ready;
}

bool gtk_ready() { return ready; }

}  // namespace quorvantel::shell::linux_gtk
