// The least a WebKitGTK window can be: one element filling a 560 x 660 window, no script, shown
// at once. The start-up bench times it from exec to its first painted frame beside ours. With
// --exit it ends at once, which leaves what loading the toolkit's libraries costs.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--exit") return 0;
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare WebKit window");
  gtk_window_set_default_size(GTK_WINDOW(window), 560, 660);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* web = webkit_web_view_new();
  webkit_settings_set_enable_javascript(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(web)), FALSE);
  // The colour the bench looks for.
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(web),
                            "<div style=\"position:fixed;inset:0;background:rgb(30,144,255)\"></div>", nullptr);
  gtk_container_add(GTK_CONTAINER(window), web);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
