// A foreign XDND peer for the dock's drag-and-drop tests, a GTK program of its own:
//   xdnd_peer source X Y uris URI...   a 100 x 100 window at (X, Y); a left press on it begins
//                                      a drag offering text/uri-list with the URIs
//   xdnd_peer source X Y text TEXT     the same, offering text/plain only
//   xdnd_peer target X Y accept|refuse a 200 x 200 window at (X, Y) that takes (copy) or refuses
//                                      text/uri-list drops
// It prints "ready" once mapped; a source prints "accepted <action>" once the target under the
// pointer answers that it takes the drop, and "end <failed 0|1> <succeeded 0|1> <action>",
// a target "over" when a drag comes over it (its answer already sent), "offer <actions>" with
// the source's offered actions (GdkDragAction bits) when an accepted drop comes, "drop <URI>"
// per received URI and "press" on every left press.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> payload;
bool offer_uris = true;
bool accept_drops = true;
bool failed = false;
bool drag_over = false;
GdkDragContext* active_drag = nullptr;
int reported_action = 0;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

GtkTargetEntry uri_target[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
GtkTargetEntry text_target[] = {{const_cast<gchar*>("text/plain"), 0, 1}};

gboolean on_source_press(GtkWidget* w, GdkEventButton* event, gpointer) {
  if (event->type != GDK_BUTTON_PRESS || event->button != 1) return TRUE;
  GtkTargetList* list = offer_uris ? gtk_target_list_new(uri_target, 1) : gtk_target_list_new(text_target, 1);
  failed = false;
  gtk_drag_begin_with_coordinates(w, list, static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE), 1,
                                  reinterpret_cast<GdkEvent*>(event), -1, -1);
  gtk_target_list_unref(list);
  return TRUE;
}

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint, gpointer) {
  if (info == 0) {
    std::vector<gchar*> uris;
    for (auto& u : payload) uris.push_back(u.data());
    uris.push_back(nullptr);
    gtk_selection_data_set_uris(data, uris.data());
  } else {
    gtk_selection_data_set_text(data, payload.at(0).c_str(), -1);
  }
}

// GTK has no signal on the source's side for the target's answer, so the running drag's
// chosen action is looked at every few milliseconds.
gboolean watch_answer(gpointer) {
  if (active_drag == nullptr) return G_SOURCE_REMOVE;
  const int action = static_cast<int>(gdk_drag_context_get_selected_action(active_drag));
  if (action != reported_action) {
    reported_action = action;
    if (action != 0) say("accepted " + std::to_string(action));
  }
  return G_SOURCE_CONTINUE;
}

void on_begin(GtkWidget*, GdkDragContext* context, gpointer) {
  active_drag = context;
  reported_action = 0;
  g_timeout_add(5, watch_answer, nullptr);
}

gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer) {
  failed = true;
  return TRUE;
}

void on_end(GtkWidget*, GdkDragContext* context, gpointer) {
  active_drag = nullptr;
  say("end " + std::to_string(failed ? 1 : 0) + " " + std::to_string(gdk_drag_drop_succeeded(context) ? 1 : 0) +
      " " + std::to_string(static_cast<int>(gdk_drag_context_get_selected_action(context))));
}

gboolean on_target_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  gdk_drag_status(context, accept_drops ? GDK_ACTION_COPY : static_cast<GdkDragAction>(0), time);
  if (!drag_over) {
    drag_over = true;
    // The answer reaches the server before the line, so a release made after it comes later.
    gdk_display_flush(gdk_display_get_default());
    say("over");
  }
  return TRUE;
}

void on_target_leave(GtkWidget*, GdkDragContext*, guint, gpointer) { drag_over = false; }

gboolean on_target_drop(GtkWidget* w, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!accept_drops) {
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
  }
  say("offer " + std::to_string(static_cast<int>(gdk_drag_context_get_actions(context))));
  gtk_drag_get_data(w, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void on_target_data(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
                    gpointer) {
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** u = uris; *u != nullptr; ++u) say(std::string("drop ") + *u);
    g_strfreev(uris);
  }
  gtk_drag_finish(context, TRUE, FALSE, time);
}

gboolean on_target_press(GtkWidget*, GdkEventButton* event, gpointer) {
  if (event->type == GDK_BUTTON_PRESS && event->button == 1) say("press");
  return TRUE;
}

gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer) {
  gdk_display_sync(gdk_display_get_default());
  say("ready");
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv) || argc < 5) return 2;
  const std::string role = argv[1];
  const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_title(GTK_WINDOW(window), "QuorvantelPeer");
  gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_STRUCTURE_MASK);
  gtk_window_move(GTK_WINDOW(window), x, y);
  if (role == "source") {
    gtk_window_set_default_size(GTK_WINDOW(window), 100, 100);
    offer_uris = std::strcmp(argv[4], "uris") == 0;
    for (int i = 5; i < argc; ++i) payload.emplace_back(argv[i]);
    g_signal_connect(window, "button-press-event", G_CALLBACK(on_source_press), nullptr);
    g_signal_connect(window, "drag-data-get", G_CALLBACK(on_data_get), nullptr);
    g_signal_connect(window, "drag-begin", G_CALLBACK(on_begin), nullptr);
    g_signal_connect(window, "drag-failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(window, "drag-end", G_CALLBACK(on_end), nullptr);
  } else {
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    accept_drops = std::strcmp(argv[4], "accept") == 0;
    gtk_drag_dest_set(window, static_cast<GtkDestDefaults>(0), uri_target, 1,
                      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE));
    g_signal_connect(window, "drag-motion", G_CALLBACK(on_target_motion), nullptr);
    g_signal_connect(window, "drag-leave", G_CALLBACK(on_target_leave), nullptr);
    g_signal_connect(window, "drag-drop", G_CALLBACK(on_target_drop), nullptr);
    g_signal_connect(window, "drag-data-received", G_CALLBACK(on_target_data), nullptr);
    g_signal_connect(window, "button-press-event", G_CALLBACK(on_target_press), nullptr);
  }
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show(window);
  gtk_main();
  return 0;
}
