// A foreign XDND peer for the desktop tests, a GTK program of its own: an undecorated window
// titled "QuorvantelPeer", placed exactly where asked, that offers a drag or takes drops.
//
//   xdnd_peer source --uris URI|PATH... [--at X Y] [--size W H]   offers text/uri-list (a path
//                                                                 is given as its file URI)
//   xdnd_peer source --text TEXT        [--at X Y] [--size W H]   offers text/plain only
//   xdnd_peer target [--refuse]         [--at X Y] [--size W H]   takes files and text as a
//                                                                 copy, or refuses every drop
//
// A source is 100 x 100 and a target 200 x 200 unless told; both stand at (0, 0) unless told.
// A source's drag begins as a user's does: a left press, then a move past GTK's threshold.
// It reports on standard output, a line each:
//
//   ready                      the window is on screen
//   press                      (target) a left press reached it
//   drag-begin                 (source) the drag began
//   accepted ACTION            (source) the target under the pointer answered that it takes
//                              the drop, with this action (GdkDragAction bits)
//   drag-end RESULT DROPPED ACTION
//                              (source) RESULT is success, no-target, user-cancelled,
//                              timeout-expired, grab-broken or error; DROPPED 1 when a
//                              target took the data; the drag's last chosen action
//   over                       (target) a drag came over it, its answer already sent
//   offer ACTIONS              (target) a drop it takes came, with the source's actions
//   drop URI                   (target) one line per dropped URI
//   text TEXT                  (target) text was dropped
//
// The drag itself is driven from outside (XTEST input). The peer ends on SIGTERM, or when its
// standard input, if a pipe, closes.

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum : guint { kUriInfo = 0, kTextInfo = 1 };

struct Peer {
  bool source = false;
  bool refuse = false;
  std::vector<std::string> uris;  // a source's offer, when files
  std::optional<std::string> text;  // a source's offer, when text
  std::string failure;  // the drag-failed result of the running drag; empty when none
  GdkDragContext* drag = nullptr;
  int reported_action = 0;
  bool drag_over = false;
};

Peer peer;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// A GtkDragResult as one word.
const char* result_name(GtkDragResult result) {
  switch (result) {
    case GTK_DRAG_RESULT_SUCCESS: return "success";
    case GTK_DRAG_RESULT_NO_TARGET: return "no-target";
    case GTK_DRAG_RESULT_USER_CANCELLED: return "user-cancelled";
    case GTK_DRAG_RESULT_TIMEOUT_EXPIRED: return "timeout-expired";
    case GTK_DRAG_RESULT_GRAB_BROKEN: return "grab-broken";
    default: return "error";
  }
}

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint, gpointer) {
  if (info == kUriInfo) {
    std::vector<gchar*> list;
    for (auto& u : peer.uris) list.push_back(u.data());
    list.push_back(nullptr);
    gtk_selection_data_set_uris(data, list.data());
  } else {
    gtk_selection_data_set_text(data, peer.text->c_str(), -1);
  }
}

// GTK has no signal on the source's side for the target's answer, so the running drag's
// chosen action is looked at every few milliseconds.
gboolean watch_answer(gpointer) {
  if (peer.drag == nullptr) return G_SOURCE_REMOVE;
  const int action = static_cast<int>(gdk_drag_context_get_selected_action(peer.drag));
  if (action != peer.reported_action) {
    peer.reported_action = action;
    if (action != 0) say("accepted " + std::to_string(action));
  }
  return G_SOURCE_CONTINUE;
}

void on_begin(GtkWidget*, GdkDragContext* context, gpointer) {
  peer.drag = context;
  peer.reported_action = 0;
  peer.failure.clear();
  say("drag-begin");
  g_timeout_add(5, watch_answer, nullptr);
}

gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer) {
  peer.failure = result_name(result);
  return TRUE;  // no fly-back animation
}

void on_end(GtkWidget*, GdkDragContext* context, gpointer) {
  peer.drag = nullptr;
  // GDK calls a drag that never reached a target's finish a success of the drop; it dropped nothing.
  const bool dropped = peer.failure.empty() && gdk_drag_drop_succeeded(context);
  say("drag-end " + (peer.failure.empty() ? std::string("success") : peer.failure) + " " +
      std::to_string(dropped ? 1 : 0) + " " +
      std::to_string(static_cast<int>(gdk_drag_context_get_selected_action(context))));
}

// The offer's type this target reads; none when it takes nothing the drag offers.
GdkAtom wanted_type(GtkWidget* w, GdkDragContext* context) {
  return peer.refuse ? GDK_NONE : gtk_drag_dest_find_target(w, context, nullptr);
}

gboolean on_target_motion(GtkWidget* w, GdkDragContext* context, gint, gint, guint time, gpointer) {
  const bool takes = wanted_type(w, context) != GDK_NONE;
  gdk_drag_status(context, takes ? GDK_ACTION_COPY : static_cast<GdkDragAction>(0), time);
  if (!peer.drag_over) {
    peer.drag_over = true;
    // The answer reaches the server before the line, so a release made after it comes later.
    gdk_display_flush(gdk_display_get_default());
    say("over");
  }
  return TRUE;
}

void on_target_leave(GtkWidget*, GdkDragContext*, guint, gpointer) { peer.drag_over = false; }

gboolean on_target_drop(GtkWidget* w, GdkDragContext* context, gint, gint, guint time, gpointer) {
  const GdkAtom type = wanted_type(w, context);
  if (type == GDK_NONE) {
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
  }
  say("offer " + std::to_string(static_cast<int>(gdk_drag_context_get_actions(context))));
  gtk_drag_get_data(w, context, type, time);
  return TRUE;
}

void on_target_data(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint info, guint time,
                    gpointer) {
  bool took = false;
  if (info == kUriInfo) {
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
      for (gchar** u = uris; *u != nullptr; ++u) say(std::string("drop ") + *u);
      took = uris[0] != nullptr;
      g_strfreev(uris);
    }
  } else if (guchar* text = gtk_selection_data_get_text(data)) {
    say(std::string("text ") + reinterpret_cast<const char*>(text));
    took = true;
    g_free(text);
  }
  gtk_drag_finish(context, took, FALSE, time);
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

gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer) {
  gchar buffer[256];
  gsize n = 0;
  if ((condition & (G_IO_HUP | G_IO_ERR)) != 0 ||
      g_io_channel_read_chars(channel, buffer, sizeof buffer, &n, nullptr) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

int usage() {
  std::fputs(
      "usage: xdnd_peer source (--uris URI|PATH... | --text TEXT) | target [--refuse]  [--at X Y] [--size W H]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv) || argc < 2) return usage();
  const std::string_view role = argv[1];
  if (role != "source" && role != "target") return usage();
  peer.source = role == "source";
  int x = 0, y = 0;
  int width = peer.source ? 100 : 200, height = width;
  for (int i = 2; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--at" && i + 2 < argc) {
      x = std::atoi(argv[++i]);
      y = std::atoi(argv[++i]);
    } else if (a == "--size" && i + 2 < argc) {
      width = std::atoi(argv[++i]);
      height = std::atoi(argv[++i]);
    } else if (a == "--text" && i + 1 < argc && peer.source) {
      peer.text = argv[++i];
    } else if (a == "--uris" && peer.source) {
      while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) {
        const char* given = argv[++i];
        if (gchar* scheme = g_uri_parse_scheme(given)) {
          g_free(scheme);
          peer.uris.emplace_back(given);
          continue;
        }
        gchar* uri = g_filename_to_uri(given, nullptr, nullptr);  // absolute paths only
        if (uri == nullptr) return usage();
        peer.uris.emplace_back(uri);
        g_free(uri);
      }
    } else if (a == "--refuse" && !peer.source) {
      peer.refuse = true;
    } else {
      return usage();
    }
  }
  if (peer.source && peer.uris.empty() == !peer.text) return usage();

  // A popup: placed exactly where asked, with or without a window manager.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_title(GTK_WINDOW(window), "QuorvantelPeer");
  gtk_window_move(GTK_WINDOW(window), x, y);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_widget_set_size_request(window, width, height);
  gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_STRUCTURE_MASK);
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  if (peer.source) {
    if (peer.text) {
      gtk_target_list_add_text_targets(targets, kTextInfo);
    } else {
      gtk_target_list_add_uri_targets(targets, kUriInfo);
    }
    gtk_drag_source_set(window, GDK_BUTTON1_MASK, nullptr, 0,
                        static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE));
    gtk_drag_source_set_target_list(window, targets);
    g_signal_connect(window, "drag-begin", G_CALLBACK(on_begin), nullptr);
    g_signal_connect(window, "drag-data-get", G_CALLBACK(on_data_get), nullptr);
    g_signal_connect(window, "drag-failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(window, "drag-end", G_CALLBACK(on_end), nullptr);
  } else {
    // Files first: a drag that offers both is read as files.
    gtk_target_list_add_uri_targets(targets, kUriInfo);
    gtk_target_list_add_text_targets(targets, kTextInfo);
    gtk_drag_dest_set(window, static_cast<GtkDestDefaults>(0), nullptr, 0,
                      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE));
    gtk_drag_dest_set_target_list(window, targets);
    g_signal_connect(window, "drag-motion", G_CALLBACK(on_target_motion), nullptr);
    g_signal_connect(window, "drag-leave", G_CALLBACK(on_target_leave), nullptr);
    g_signal_connect(window, "drag-drop", G_CALLBACK(on_target_drop), nullptr);
    g_signal_connect(window, "drag-data-received", G_CALLBACK(on_target_data), nullptr);
    g_signal_connect(window, "button-press-event", G_CALLBACK(on_target_press), nullptr);
  }
  gtk_target_list_unref(targets);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // A caller that hands over a pipe ends the peer by closing it; /dev/null or a terminal does not.
  struct stat in {};
  if (fstat(0, &in) == 0 && S_ISFIFO(in.st_mode)) {
    GIOChannel* channel = g_io_channel_unix_new(0);
    g_io_add_watch(channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, nullptr);
    g_io_channel_unref(channel);
  }
  gtk_widget_show(window);
  gtk_main();
  return 0;
}
