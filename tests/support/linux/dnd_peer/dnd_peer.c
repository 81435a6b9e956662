/* A GTK 3 drag peer for tests under Xvfb: a small undecorated window at a given place that either
 * offers a drag or accepts drops, and reports on standard output, one line each:
 *
 *   qv_dnd_peer source --uris PATH...   [--at X Y] [--size W H]   offers text/uri-list of the paths
 *   qv_dnd_peer source --text TEXT      [--at X Y] [--size W H]   offers text/plain only
 *   qv_dnd_peer target                  [--at X Y] [--size W H]   accepts files and text
 *
 *   ready WINDOW-ID            once the window is on screen
 *   drag-begin                 (source) the drag started
 *   drag-end RESULT            (source) success | no target | user cancelled | timeout expired |
 *                              grab broken | error
 *   uris URI...                (target) files were dropped
 *   text TEXT                  (target) text was dropped
 *
 * The drag itself is driven from outside (XTEST input). The peer ends when its standard input
 * closes. */

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static gchar** uris = NULL;
static const gchar* text = NULL;
static gboolean failed = FALSE;

static void say(const gchar* line) {
  fputs(line, stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

static gboolean on_map(GtkWidget* window, GdkEvent* event, gpointer data) {
  (void)event;
  (void)data;
  gchar* line = g_strdup_printf("ready %lu", (unsigned long)gdk_x11_window_get_xid(gtk_widget_get_window(window)));
  say(line);
  g_free(line);
  return FALSE;
}

static void on_drag_begin(GtkWidget* widget, GdkDragContext* context, gpointer data) {
  (void)widget;
  (void)context;
  (void)data;
  failed = FALSE;
  say("drag-begin");
}

static void on_drag_data_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* selection, guint info,
                             guint time, gpointer data) {
  (void)widget;
  (void)context;
  (void)info;
  (void)time;
  (void)data;
  if (uris != NULL) {
    gtk_selection_data_set_uris(selection, uris);
  } else {
    gtk_selection_data_set_text(selection, text, -1);
  }
}

static gboolean on_drag_failed(GtkWidget* widget, GdkDragContext* context, GtkDragResult result, gpointer data) {
  (void)widget;
  (void)context;
  (void)data;
  static const char* names[] = {"success", "no target", "user cancelled", "timeout expired", "grab broken", "error"};
  failed = TRUE;
  gchar* line = g_strdup_printf("drag-end %s", (unsigned)result < G_N_ELEMENTS(names) ? names[result] : "error");
  say(line);
  g_free(line);
  return TRUE; /* no fly-back animation */
}

static void on_drag_end(GtkWidget* widget, GdkDragContext* context, gpointer data) {
  (void)widget;
  (void)context;
  (void)data;
  if (!failed) say("drag-end success");
}

static void on_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* selection,
                             guint info, guint time, gpointer data) {
  (void)widget;
  (void)x;
  (void)y;
  (void)info;
  (void)data;
  gchar** got = gtk_selection_data_get_uris(selection);
  if (got != NULL && got[0] != NULL) {
    gchar* joined = g_strjoinv(" ", got);
    gchar* line = g_strdup_printf("uris %s", joined);
    say(line);
    g_free(line);
    g_free(joined);
    gtk_drag_finish(context, TRUE, FALSE, time);
  } else {
    guchar* t = gtk_selection_data_get_text(selection);
    gchar* line = g_strdup_printf("text %s", t != NULL ? (const char*)t : "");
    say(line);
    g_free(line);
    g_free(t);
    gtk_drag_finish(context, t != NULL, FALSE, time);
  }
  g_strfreev(got);
}

static gboolean on_stdin(GIOChannel* channel, GIOCondition condition, gpointer data) {
  (void)data;
  gchar buffer[256];
  gsize n = 0;
  if ((condition & (G_IO_HUP | G_IO_ERR)) != 0 ||
      g_io_channel_read_chars(channel, buffer, sizeof buffer, &n, NULL) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return FALSE;
  }
  return TRUE;
}

static int usage(void) {
  fputs("usage: qv_dnd_peer source (--uris PATH... | --text TEXT) | target  [--at X Y] [--size W H]\n", stderr);
  return 2;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) return usage();
  const gboolean source = strcmp(argv[1], "source") == 0;
  if (!source && strcmp(argv[1], "target") != 0) return usage();
  int x = 0, y = 0, width = 120, height = 120;
  GPtrArray* paths = g_ptr_array_new();
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "--at") == 0 && i + 2 < argc) {
      x = atoi(argv[++i]);
      y = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--size") == 0 && i + 2 < argc) {
      width = atoi(argv[++i]);
      height = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--text") == 0 && i + 1 < argc) {
      text = argv[++i];
    } else if (strcmp(argv[i], "--uris") == 0) {
      while (i + 1 < argc && strncmp(argv[i + 1], "--", 2) != 0) {
        gchar* uri = g_filename_to_uri(argv[++i], NULL, NULL);
        if (uri == NULL) return usage();
        g_ptr_array_add(paths, uri);
      }
    } else {
      return usage();
    }
  }
  if (paths->len > 0) {
    g_ptr_array_add(paths, NULL);
    uris = (gchar**)g_ptr_array_free(paths, FALSE);
  }
  if (source && (uris == NULL) == (text == NULL)) return usage();

  /* A popup: placed exactly where asked, with or without a window manager. */
  GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_move(GTK_WINDOW(window), x, y);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  GtkWidget* area = gtk_event_box_new();
  gtk_widget_set_size_request(area, width, height);
  gtk_container_add(GTK_CONTAINER(window), area);
  GtkTargetList* targets = gtk_target_list_new(NULL, 0);
  if (source) {
    if (uris != NULL) {
      gtk_target_list_add_uri_targets(targets, 0);
    } else {
      gtk_target_list_add_text_targets(targets, 0);
    }
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY | GDK_ACTION_MOVE);
    gtk_drag_source_set_target_list(area, targets);
    g_signal_connect(area, "drag-begin", G_CALLBACK(on_drag_begin), NULL);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
    g_signal_connect(area, "drag-failed", G_CALLBACK(on_drag_failed), NULL);
    g_signal_connect(area, "drag-end", G_CALLBACK(on_drag_end), NULL);
  } else {
    gtk_target_list_add_uri_targets(targets, 0);
    gtk_target_list_add_text_targets(targets, 1);
    gtk_drag_dest_set(area, GTK_DEST_DEFAULT_ALL, NULL, 0, GDK_ACTION_COPY | GDK_ACTION_MOVE);
    gtk_drag_dest_set_target_list(area, targets);
    g_signal_connect(area, "drag-data-received", G_CALLBACK(on_data_received), NULL);
  }
  gtk_target_list_unref(targets);
  gtk_widget_add_events(window, GDK_STRUCTURE_MASK);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, G_IO_IN | G_IO_HUP | G_IO_ERR, on_stdin, NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
