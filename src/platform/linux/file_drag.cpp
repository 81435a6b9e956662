#include "platform/linux/file_drag.hpp"

#include <memory>
#include <string>

#include "platform/linux/glib.hpp"

namespace quorvantel::platform {
namespace {

constexpr guint kUriList = 0;
constexpr guint kPlainText = 1;

GtkTargetEntry drag_targets[] = {{const_cast<gchar*>("text/uri-list"), 0, kUriList},
                                 {const_cast<gchar*>("text/plain"), 0, kPlainText}};

// One drag under way; it owns itself until its drag-end.
struct Drag {
  GtkWidget* source = nullptr;
  GdkDragContext* context = nullptr;
  std::vector<std::string> uris;
  std::string text;
  bool failed = false;
  GtkDragResult fail_result = GTK_DRAG_RESULT_SUCCESS;
  std::function<void(FileDragEnd)> ended;
  gulong handlers[3] = {};
};

void on_data_get(GtkWidget*, GdkDragContext* context, GtkSelectionData* data, guint info, guint, gpointer self) {
  auto& drag = *static_cast<Drag*>(self);
  if (context != drag.context) return;
  if (info == kUriList) {
    std::vector<gchar*> uris;
    for (auto& uri : drag.uris) uris.push_back(uri.data());
    uris.push_back(nullptr);
    gtk_selection_data_set_uris(data, uris.data());
  } else {
    gtk_selection_data_set_text(data, drag.text.c_str(), static_cast<gint>(drag.text.size()));
  }
}

gboolean on_failed(GtkWidget*, GdkDragContext* context, GtkDragResult result, gpointer self) {
  auto& drag = *static_cast<Drag*>(self);
  if (context != drag.context) return FALSE;
  drag.failed = true;
  drag.fail_result = result;
  return TRUE;  // no slide-back animation
}

void on_end(GtkWidget*, GdkDragContext* context, gpointer self) {
  std::unique_ptr<Drag> drag(static_cast<Drag*>(self));
  if (context != drag->context) {
    (void)drag.release();
    return;
  }
  for (gulong id : drag->handlers) g_signal_handler_disconnect(drag->source, id);
  // A refused drag still ends with drag-end, and gdk_drag_drop_succeeded may then say true
  // with no action chosen: only a drop without drag-failed and with copy or move counts.
  FileDragEnd end = FileDragEnd::refused;
  const GdkDragAction action = gdk_drag_context_get_selected_action(context);
  if (!drag->failed && gdk_drag_drop_succeeded(context) != FALSE) {
    if (action == GDK_ACTION_COPY) end = FileDragEnd::copied;
    if (action == GDK_ACTION_MOVE) end = FileDragEnd::moved;
  } else if (drag->failed && drag->fail_result == GTK_DRAG_RESULT_USER_CANCELLED) {
    end = FileDragEnd::cancelled;
  }
  g_object_unref(drag->context);
  g_object_unref(drag->source);
  if (drag->ended) drag->ended(end);
}

}  // namespace

bool begin_gtk_file_drag(GtkWidget* source, const std::vector<std::filesystem::path>& paths, FileDragActions actions,
                         const GdkEvent* trigger, std::function<void(FileDragEnd)> ended) {
  auto drag = std::make_unique<Drag>();
  for (const auto& path : paths) {
    std::unique_ptr<gchar, GFreeText> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    if (!uri) continue;
    drag->uris.emplace_back(uri.get());
    if (!drag->text.empty()) drag->text += '\n';
    drag->text += path.native();
  }
  if (drag->uris.empty()) return false;
  const auto offered = actions == FileDragActions::copy ? GDK_ACTION_COPY
                                                        : static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE);
  GtkTargetList* targets = gtk_target_list_new(drag_targets, G_N_ELEMENTS(drag_targets));
  GdkDragContext* context = gtk_drag_begin_with_coordinates(source, targets, offered, 1,
                                                            const_cast<GdkEvent*>(trigger), -1, -1);
  gtk_target_list_unref(targets);
  if (context == nullptr) return false;
  drag->source = GTK_WIDGET(g_object_ref(source));
  drag->context = GDK_DRAG_CONTEXT(g_object_ref(context));
  drag->ended = std::move(ended);
  Drag* raw = drag.release();
  // Connected after the begin: GTK asks for data only once the pointer reaches a target.
  raw->handlers[0] = g_signal_connect(source, "drag-data-get", G_CALLBACK(on_data_get), raw);
  raw->handlers[1] = g_signal_connect(source, "drag-failed", G_CALLBACK(on_failed), raw);
  raw->handlers[2] = g_signal_connect(source, "drag-end", G_CALLBACK(on_end), raw);
  return true;
}

std::expected<void, std::string> start_file_drag(void* window, const std::vector<std::filesystem::path>& paths,
                                                 FileDragActions actions, std::function<void(FileDragEnd)> ended) {
  if (window == nullptr || !GTK_IS_WINDOW(window)) return std::unexpected("no window");
  if (paths.empty()) return std::unexpected("no files");
  GtkWidget* toplevel = GTK_WIDGET(window);
  // The page's view is the source, so targets see the drag leave where the press was.
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(toplevel));
  GtkWidget* source = child != nullptr ? child : toplevel;
  GdkWindow* surface = gtk_widget_get_window(source);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(source));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (surface == nullptr || pointer == nullptr) return std::unexpected("the window is not shown");
  // The request crossed the page's process: when the button was let go meanwhile, a drag begun
  // now would wait for a release that already happened and hold the pointer.
  GdkModifierType mask{};
  gdk_window_get_device_position(surface, pointer, nullptr, nullptr, &mask);
  if ((mask & GDK_BUTTON1_MASK) == 0) return std::unexpected("the button is no longer held");
  if (!begin_gtk_file_drag(source, paths, actions, nullptr, std::move(ended)))
    return std::unexpected("the drag could not start");
  return {};
}

}  // namespace quorvantel::platform
