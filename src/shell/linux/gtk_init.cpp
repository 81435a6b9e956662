#include "shell/linux/gtk_init.hpp"

#include <gtk/gtk.h>

#include <atomic>
#include <mutex>
#include <string_view>

#include "log/log.hpp"
#include "platform/linux/gtk.hpp"
#include "platform/linux/theme.hpp"
#include "platform/theme.hpp"

namespace quorvantel::shell::linux_gtk {
namespace {

std::once_flag once;
std::atomic<bool> ready{false};

// Main thread only. The toolkit's own dark preference, as the desktop set it; the value the
// property holds may be ours (below), which is not the desktop's answer.
bool own_prefer_dark = false;
bool writing = false;
bool overridden = false;  // the property holds the portal's answer, not the desktop's
// Lives as long as the process: GTK is never shut down.
platform::ThemeSubscription* portal_watch = nullptr;

bool toolkit_prefers_dark(GtkSettings* settings) {
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-theme-name", &theme, nullptr);
  const bool dark_name = theme != nullptr && std::string_view(theme).ends_with("-dark");
  g_free(theme);
  return own_prefer_dark || dark_name;
}

// The web views take their "prefers-color-scheme" from this process's GtkSettings only, never
// from the portal: the portal's answer is written there, so a page on the "system" theme shows
// the scheme the dock and the tray show. Without one the desktop's own value goes back.
void follow_portal() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return;
  const auto portal = platform::linux_theme::portal_prefers_dark();
  // With no answer the desktop's value stands; it is only put back over one of ours.
  if (!portal && !overridden) return;
  overridden = portal.has_value();
  const bool want = portal.value_or(own_prefer_dark);
  gboolean now = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &now, nullptr);
  if ((now != FALSE) == want) return;
  writing = true;
  g_object_set(settings, "gtk-application-prefer-dark-theme", want ? TRUE : FALSE, nullptr);
  writing = false;
}

// The theme reader runs on other threads, where GtkSettings must not be touched: hand it the
// answer now and whenever the desktop changes the settings.
void on_settings_changed(GObject* object, GParamSpec* property, gpointer) {
  if (writing) return;
  GtkSettings* settings = GTK_SETTINGS(object);
  if (std::string_view(g_param_spec_get_name(property)) == "gtk-application-prefer-dark-theme") {
    gboolean prefer_dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
    own_prefer_dark = prefer_dark != FALSE;
  }
  platform::linux_theme::remember_toolkit_prefers_dark(toolkit_prefers_dark(settings));
}

void follow_toolkit_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return;
  gboolean prefer_dark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
  own_prefer_dark = prefer_dark != FALSE;
  platform::linux_theme::remember_toolkit_prefers_dark(toolkit_prefers_dark(settings));
  g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_settings_changed), nullptr);
  g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_settings_changed), nullptr);
  follow_portal();
  // A portal signal comes on the watcher's thread: the settings are written on this one.
  portal_watch = new platform::ThemeSubscription(platform::watch_system_theme([] {
    g_main_context_invoke(
        nullptr,
        [](gpointer) -> gboolean {
          follow_portal();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }));
}

}  // namespace

bool init_gtk_on_main_thread() {
  std::call_once(once, [] {
    ready = platform::ensure_gtk_display();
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
