/*
 * Runs the dock's popup window on GTK and X11. Calls such as present and begin_drag are queued
 * through on_main and run later on the main thread; window events travel the other way, packed
 * into closures and handed to the sink. Frames and input parts wait behind a mutex until one
 * scheduled pass takes the newest of both. The last left press is kept because both double-click
 * detection and starting a drag depend on it. build has to succeed before the host is used, and
 * destroy takes down the timer, the window and the kept event.
 */
#include "modules/native_dock/linux/window_host.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "log/log.hpp"
#include "modules/native_dock/linux/context_queue.hpp"
#include "platform/linux/file_drag.hpp"
#include "platform/linux/glib.hpp"
#include "platform/linux/gtk.hpp"

namespace quorvantel::modules::native_dock::linux_host {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::modules::native_dock";
// The cast is needed because GTK declares the target field as a non-const string.
GtkTargetEntry drop_targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};


// Rounds each rectangle outwards to whole pixels so that a partly covered edge pixel still counts:
// x 10.5 with width 20.25 ends at 30.75, giving 10 to 31, a width of 21. Overlapping parts merge
// in the union. The caller owns the returned region and must destroy it.
cairo_region_t* region_of(const std::vector<Rect>& rects) {
  cairo_region_t* region = cairo_region_create();
  for (const auto& r : rects) {
    // Written as a negated test so that a NaN size is skipped as well as a zero or negative one.
    if (!(r.w > 0 && r.h > 0)) continue;
    const int x0 = static_cast<int>(std::floor(r.x)), y0 = static_cast<int>(std::floor(r.y));
    const int x1 = static_cast<int>(std::ceil(r.x + r.w)), y1 = static_cast<int>(std::ceil(r.y + r.h));
    const cairo_rectangle_int_t box{x0, y0, x1 - x0, y1 - y0};
    cairo_region_union_rectangle(region, &box);
  }
  return region;
}

// Has to be owned by a shared_ptr, because queued work and the drag callback reach it through
// weak_from_this. GTK signal handlers and the leave timer hold a plain pointer instead, so window
// and timer must be gone before the object is.
class GtkHost final : public WindowHost, public std::enable_shared_from_this<GtkHost> {
 public:
  explicit GtkHost(Sink sink) : sink_(std::move(sink)), main_(nullptr) {}
  // With the window still up this makes GTK calls, so the last owner must then let go on the main
  // thread. After an explicit destroy there is no window left to take down.
  ~GtkHost() override { destroy(); }

  bool build();

  std::uintptr_t xid() const override { return xid_; }
  void present(DockImage image) override;
  void set_input(std::vector<Rect> parts) override;
  void show() override { on_main([](GtkHost& h) { h.do_show(); }); }
  void hide() override {
    on_main([](GtkHost& h) {
      if (h.window_ != nullptr) gtk_widget_hide(h.window_);
    });
  }
  void begin_drag(std::vector<std::filesystem::path> paths) override {
    on_main([paths = std::move(paths)](GtkHost& h) { h.do_begin_drag(paths); });
  }
  void destroy() override;

 private:
  template <class F>
  void on_main(F&& f) {
    // Captures a weak pointer, so queued work neither keeps the host alive nor touches it after
    // its end: if the lock fails, the task does nothing.
    main_.post([weak = weak_from_this(), f = std::forward<F>(f)] {
      if (auto self = weak.lock()) f(*self);
    });
  }
  // The closure runs later on the dock thread, so it must carry plain values such as coordinates,
  // never a GDK event or a reference into main-thread state.
  void report(std::function<void(DockWindowEvents&)> fn) { sink_(std::move(fn)); }

  void apply_frame();
  void do_show();
  void do_begin_drag(const std::vector<std::filesystem::path>& paths);

  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_release(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_leave(GtkWidget*, GdkEventCrossing* event, gpointer self);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer self);
  static void on_drag_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                                    guint, guint time, gpointer self);

  bool accepts(GdkDragContext* context) const;
  bool left_still_held() const;
  // Main thread: the pointer is over this window's input region now.
  bool pointer_on_window() const;
  static gboolean watch_leave(gpointer self);
  void stop_leave_watch();

  Sink sink_;
  ContextQueue main_;
  std::uintptr_t xid_ = 0;

  // Guards the three fields below, which calling threads and the main thread share.
  std::mutex frame_mutex_;
  std::optional<DockImage> pending_;
  std::optional<std::vector<Rect>> pending_input_;
  // True from the moment an apply_frame is posted until it starts, so at most one is waiting at a
  // time.
  bool frame_scheduled_ = false;

  // Main thread only.
  GtkWidget* window_ = nullptr;
  // The frame on_draw paints from. It is replaced on the main thread alone, so drawing needs no
  // lock.
  DockImage current_;
  std::vector<Rect> input_;
  bool composited_ = true;
  // An owned copy of the newest left press, freed when the next one replaces it or in destroy.
  GdkEvent* last_press_ = nullptr;
  guint32 last_press_time_ = 0;
  double last_press_x_ = 0, last_press_y_ = 0;
  // Starts as true so that the very first press cannot count as the second half of a double click.
  bool last_press_was_double_ = true;
  // Follows the press and release events handled so far; left_still_held also asks the server.
  bool left_held_ = false;
  bool dragging_ = false;
  // A timeout source while a dropped leave waits for the pointer's real one.
  guint leave_watch_ = 0;
};

// On false the window may already exist; create then drops the host, whose destructor removes it.
bool GtkHost::build() {
  window_ = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_title(GTK_WINDOW(window_), "QuorvantelDock");
  gtk_widget_set_app_paintable(window_, TRUE);
  gtk_window_set_accept_focus(GTK_WINDOW(window_), FALSE);
  GdkScreen* screen = gtk_widget_get_screen(window_);
  // The visual has to be chosen before the window is realized below, as the X window is created
  // with it.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, rgba);
  composited_ = gdk_screen_is_composited(screen) != FALSE;
  gtk_window_move(GTK_WINDOW(window_), 0, 0);
  gtk_window_resize(GTK_WINDOW(window_), 1, 1);
  gtk_widget_add_events(window_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                     GDK_LEAVE_NOTIFY_MASK | GDK_ENTER_NOTIFY_MASK);
  g_signal_connect(window_, "draw", G_CALLBACK(on_draw), this);
  g_signal_connect(window_, "motion-notify-event", G_CALLBACK(on_motion), this);
  g_signal_connect(window_, "button-press-event", G_CALLBACK(on_press), this);
  g_signal_connect(window_, "button-release-event", G_CALLBACK(on_release), this);
  g_signal_connect(window_, "leave-notify-event", G_CALLBACK(on_leave), this);

  // With no default behaviours GTK leaves the whole protocol to the three handlers below: they
  // must answer each motion with a status, request the data themselves and finish the drop.
  gtk_drag_dest_set(window_, static_cast<GtkDestDefaults>(0), drop_targets, G_N_ELEMENTS(drop_targets),
                    GDK_ACTION_COPY);
  g_signal_connect(window_, "drag-motion", G_CALLBACK(on_drag_motion), this);
  g_signal_connect(window_, "drag-drop", G_CALLBACK(on_drag_drop), this);
  g_signal_connect(window_, "drag-data-received", G_CALLBACK(on_drag_data_received), this);

  // Realizing creates the X window without showing it, so its id is known before the first frame
  // or show.
  gtk_widget_realize(window_);
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return false;
  xid_ = gdk_x11_window_get_xid(gdk_window);
  if (!composited_) log::info(kTarget, "dock: no compositor; painting opaque");
  return true;
}

void GtkHost::destroy() {
  // The queue is closed first, then the timer that holds a plain pointer to this host, and the
  // window last.
  main_.close();
  stop_leave_watch();
  // window_ becomes null before GTK tears the widget down, so a handler running during that time
  // sees no window, and a second destroy finds nothing to do.
  if (window_ != nullptr) gtk_widget_destroy(std::exchange(window_, nullptr));
  if (last_press_ != nullptr) gdk_event_free(std::exchange(last_press_, nullptr));
}

// Overwrites a frame that still waits: three calls before the main thread gets to run post one
// apply_frame, which shows the third image.
void GtkHost::present(DockImage image) {
  {
    std::lock_guard lock(frame_mutex_);
    pending_ = std::move(image);
    if (frame_scheduled_) return;
    frame_scheduled_ = true;
  }
  on_main([](GtkHost& h) { h.apply_frame(); });
}

// Shares the scheduling flag with present, so a frame and its input parts handed in before the
// pass runs are applied together in that one pass.
void GtkHost::set_input(std::vector<Rect> parts) {
  {
    std::lock_guard lock(frame_mutex_);
    pending_input_ = std::move(parts);
    if (frame_scheduled_) return;
    frame_scheduled_ = true;
  }
  on_main([](GtkHost& h) { h.apply_frame(); });
}

void GtkHost::apply_frame() {
  {
    std::lock_guard lock(frame_mutex_);
    // Cleared under the same lock that takes the pending values: a frame arriving after this point
    // posts a new pass, and one arriving before it is taken here. Clearing it outside the lock
    // could leave a frame waiting with no pass to apply it.
    frame_scheduled_ = false;
    if (pending_) current_ = std::move(*std::exchange(pending_, std::nullopt));
    if (pending_input_) input_ = std::move(*std::exchange(pending_input_, std::nullopt));
  }
  if (window_ == nullptr) return;
  const auto& image = current_;
  // An empty image keeps the old position and size; the input region and the redraw below still go
  // through, and on_draw then clears the window.
  if (image.width > 0 && image.height > 0) {
    gtk_window_move(GTK_WINDOW(window_), image.x, image.y);
    gtk_window_resize(GTK_WINDOW(window_), image.width, image.height);
    if (GdkWindow* w = gtk_widget_get_window(window_))
      gdk_window_move_resize(w, image.x, image.y, image.width, image.height);
  }
  // No parts give an empty region, which lets every click through to what lies beneath. This
  // differs from passing null, which would remove the shape and make the whole window take clicks.
  cairo_region_t* region = region_of(input_);
  gtk_widget_input_shape_combine_region(window_, region);
  // Without a compositor the transparent margin would show black: cut the window to what takes clicks.
  if (!composited_) gtk_widget_shape_combine_region(window_, region);
  cairo_region_destroy(region);
  gtk_widget_queue_draw(window_);
}

void GtkHost::do_show() {
  if (window_ == nullptr) return;
  gtk_widget_show(window_);
  if (GdkWindow* w = gtk_widget_get_window(window_)) gdk_window_raise(w);
}

gboolean GtkHost::on_draw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto& host = *static_cast<GtkHost*>(self);
  const auto& image = host.current_;
  // SOURCE replaces the destination including its alpha; the default operator would blend the new
  // frame over what is already there.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // Checks that the buffer really holds the rows cairo will read: a 200 by 80 frame needs 64000
  // bytes. A shorter buffer or an empty size paints full transparency instead of reading past the
  // end.
  const std::size_t need = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() < need) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    return TRUE;
  }
  // The surface borrows the pixels without copying them, so current_ must not change while it is
  // in use; both happen on the main thread, one after the other.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(const_cast<unsigned char*>(image.pixels.data()),
                                                                 CAIRO_FORMAT_ARGB32, image.width, image.height,
                                                                 image.width * 4);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_paint(cr);
  cairo_surface_destroy(surface);
  return TRUE;
}

gboolean GtkHost::on_motion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  // Motion shows that the toolkit sees the pointer on the window again, so its own leave event can
  // be relied on once more.
  static_cast<GtkHost*>(self)->stop_leave_watch();
  // floor rather than a plain cast, which would turn -0.5 into 0 and so place a point left of the
  // window on its first column.
  const auto x = static_cast<std::int32_t>(std::floor(event->x)), y = static_cast<std::int32_t>(std::floor(event->y));
  static_cast<GtkHost*>(self)->report([x, y](DockWindowEvents& e) { e.on_mouse_move(x, y); });
  return TRUE;
}

gboolean GtkHost::on_press(GtkWidget* widget, GdkEventButton* event, gpointer self) {
  auto& host = *static_cast<GtkHost*>(self);
  // GTK also sends its own double-click events; the dock decides for itself, so that the
  // second press of a double click arrives as the double click alone.
  if (event->type != GDK_BUTTON_PRESS) return TRUE;
  const auto x = static_cast<std::int32_t>(std::floor(event->x)), y = static_cast<std::int32_t>(std::floor(event->y));
  if (event->button == 3) {
    host.report([x, y](DockWindowEvents& e) { e.on_right_down(x, y); });
    return TRUE;
  }
  if (event->button != 1) return TRUE;
  // Set for the second press of a double click too, since a drag may start from either.
  host.left_held_ = true;
  // Fallback values in case the settings give none: milliseconds and pixels.
  gint double_time = 400, double_distance = 5;
  g_object_get(gtk_widget_get_settings(widget), "gtk-double-click-time", &double_time, "gtk-double-click-distance",
               &double_distance, nullptr);
  // A press that already completed a double click cannot start another: with a limit of 400,
  // presses at 1000, 1300 and 1500 on one spot give down, double, down. The unsigned subtraction
  // stays right when the server's 32-bit time wraps.
  const bool is_double = !host.last_press_was_double_ &&
                         event->time - host.last_press_time_ <= static_cast<guint32>(double_time) &&
                         std::abs(event->x - host.last_press_x_) <= double_distance &&
                         std::abs(event->y - host.last_press_y_) <= double_distance;
  host.last_press_time_ = event->time;
  host.last_press_x_ = event->x;
  host.last_press_y_ = event->y;
  host.last_press_was_double_ = is_double;
  if (host.last_press_ != nullptr) gdk_event_free(host.last_press_);
  // GTK's event is valid only during this handler, while a drag may need it after the dock thread
  // has answered, hence the copy.
  host.last_press_ = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
  if (is_double)
    host.report([x, y](DockWindowEvents& e) { e.on_left_double_click(x, y); });
  else
    host.report([x, y](DockWindowEvents& e) { e.on_left_down(x, y); });
  return TRUE;
}

gboolean GtkHost::on_release(GtkWidget*, GdkEventButton* event, gpointer self) {
  if (event->button != 1) return TRUE;
  // last_press_ stays for the double-click test, but with this flag cleared it can no longer start
  // a drag.
  static_cast<GtkHost*>(self)->left_held_ = false;
  const auto x = static_cast<std::int32_t>(std::floor(event->x)), y = static_cast<std::int32_t>(std::floor(event->y));
  static_cast<GtkHost*>(self)->report([x, y](DockWindowEvents& e) { e.on_left_up(x, y); });
  return TRUE;
}

gboolean GtkHost::on_leave(GtkWidget*, GdkEventCrossing* event, gpointer self) {
  // The pointer went into a child window, so it is still inside this one.
  if (event->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  auto& host = *static_cast<GtkHost*>(self);
  // Moving, resizing and reshaping the window for a smaller frame makes the server send a leave
  // even when the pointer stays on what takes clicks; a pointer that did not leave gets none.
  if (host.pointer_on_window()) {
    // The toolkit takes the pointer for gone now and may pass on its real leave no more: the
    // window watches for that leave itself until the pointer moves on it again.
    if (host.leave_watch_ == 0) host.leave_watch_ = g_timeout_add(50, watch_leave, self);
    return FALSE;
  }
  host.stop_leave_watch();
  host.report([](DockWindowEvents& e) { e.on_mouse_leave(); });
  return FALSE;
}

// Polls every 50 ms while the pointer stays, and reports the leave once when it has gone.
gboolean GtkHost::watch_leave(gpointer self) {
  auto& host = *static_cast<GtkHost*>(self);
  if (host.window_ != nullptr && host.pointer_on_window()) return G_SOURCE_CONTINUE;
  // Returning G_SOURCE_REMOVE ends the source, so the id is forgotten here; otherwise
  // stop_leave_watch would later remove a source that no longer exists.
  host.leave_watch_ = 0;
  if (host.window_ != nullptr) host.report([](DockWindowEvents& e) { e.on_mouse_leave(); });
  return G_SOURCE_REMOVE;
}

void GtkHost::stop_leave_watch() {
  if (leave_watch_ != 0) g_source_remove(std::exchange(leave_watch_, 0));
}

bool GtkHost::pointer_on_window() const {
  GdkWindow* w = window_ != nullptr ? gtk_widget_get_window(window_) : nullptr;
  if (w == nullptr || !GDK_IS_X11_WINDOW(w)) return false;
  Display* display = GDK_WINDOW_XDISPLAY(w);
  ::Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  // The server's word, after every request of ours: the top-level window that takes the
  // pointer where it is now, the input shape of the frame on screen counted.
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
  // A popup window is not reparented by a window manager, so it is a direct child of the root and
  // its own id can be compared.
  return child == static_cast<::Window>(xid_);
}

// Used for both motion and drop, so the cursor's promise and the actual drop follow one rule.
bool GtkHost::accepts(GdkDragContext* context) const {
  // The dock's own tiles let go over the dock are not staged again.
  if (dragging_ || gtk_drag_get_source_widget(context) == window_) return false;
  return gtk_drag_dest_find_target(window_, context, nullptr) != GDK_NONE;
}

gboolean GtkHost::on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer self) {
  const bool ok = static_cast<GtkHost*>(self)->accepts(context);
  // An action of zero tells the source that a drop here would be refused.
  gdk_drag_status(context, ok ? GDK_ACTION_COPY : static_cast<GdkDragAction>(0), time);
  return TRUE;
}

gboolean GtkHost::on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer self) {
  auto& host = *static_cast<GtkHost*>(self);
  if (!host.accepts(context)) {
    // Even a refused drop has to be finished, or the source keeps waiting for its end.
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
  }
  // Only asks for the data; it arrives later in on_drag_data_received, which finishes the drop.
  gtk_drag_get_data(host.window_, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void GtkHost::on_drag_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                                    guint time, gpointer self) {
  std::vector<std::filesystem::path> paths;
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
      // Other schemes (http:, trash:, ...) name nothing the stash can copy.
      std::unique_ptr<gchar, platform::GFreeText> name(g_filename_from_uri(*uri, nullptr, nullptr));
      if (name) paths.emplace_back(name.get());
    }
    g_strfreev(uris);
  }
  // Success means at least one local path was found. The delete flag stays FALSE because files are
  // taken as copies, so the source must not remove its own.
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  if (paths.empty()) return;
  static_cast<GtkHost*>(self)->report(
      [paths = std::move(paths)](DockWindowEvents& e) mutable { e.on_files_dropped(std::move(paths)); });
}

bool GtkHost::left_still_held() const {
  // Cheap test first: without a handled press still held there is no device to ask about.
  if (!left_held_ || last_press_ == nullptr) return false;
  GdkWindow* w = gtk_widget_get_window(window_);
  GdkDevice* device = gdk_event_get_device(last_press_);
  if (w == nullptr || device == nullptr) return false;
  // The server's word: a release may still wait in our queue.
  GdkModifierType mask{};
  gdk_window_get_device_position(w, device, nullptr, nullptr, &mask);
  return (mask & GDK_BUTTON1_MASK) != 0;
}

// Each request that cannot start is answered with a cancelled report, so the dock thread is not
// left waiting for an end.
void GtkHost::do_begin_drag(const std::vector<std::filesystem::path>& paths) {
  auto cancel = [this] { report([](DockWindowEvents& e) { e.on_drag_finished(DragOutcome::cancelled); }); };
  if (window_ == nullptr || dragging_ || paths.empty()) return cancel();
  // The dock thread decides on the drag after a trip through its queue; when the button was
  // let go meanwhile, a drag begun now would wait for a release that already happened and
  // hold the pointer until the next click.
  if (!left_still_held()) return cancel();
  // Held weakly because the drag may outlast the host; in that case its end goes unreported.
  auto ended = [weak = weak_from_this()](platform::FileDragEnd end) {
    auto self = weak.lock();
    if (!self) return;
    self->dragging_ = false;
    // An end that matches none of the three cases below counts as refused.
    DragOutcome outcome = DragOutcome::refused;
    if (end == platform::FileDragEnd::copied) outcome = DragOutcome::dropped_copy;
    if (end == platform::FileDragEnd::moved) outcome = DragOutcome::dropped_move;
    if (end == platform::FileDragEnd::cancelled) outcome = DragOutcome::cancelled;
    self->report([outcome](DockWindowEvents& e) { e.on_drag_finished(outcome); });
  };
  if (!platform::begin_gtk_file_drag(window_, paths, platform::FileDragActions::copy_or_move, last_press_,
                                     std::move(ended)))
    return cancel();
  // Set only once the drag has begun; until it ends, accepts turns drops away and further drag
  // requests are cancelled.
  dragging_ = true;
}

}  // namespace

std::shared_ptr<WindowHost> WindowHost::create(Sink sink) {
  // make_shared comes before build so that weak_from_this works for all work queued later.
  auto host = std::make_shared<GtkHost>(std::move(sink));
  if (!host->build()) return nullptr;
  return host;
}

bool init_toolkit() { return platform::ensure_gtk_display(); }

}  // namespace quorvantel::modules::native_dock::linux_host
