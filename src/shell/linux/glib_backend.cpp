// The Linux backend: the GLib main loop of the default context, which GTK shares. With a
// display, windows are GTK windows holding web views; without one they are only recorded.

#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "log/log.hpp"
#include "shell/backend.hpp"
#include "shell/desktop_backend.hpp"
#include "shell/linux/gtk_init.hpp"
#include "shell/linux/page_script.hpp"
#include "shell/linux/status_notifier.hpp"
#include "shell/linux/web_views.hpp"

namespace quorvantel::shell {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::shell::linux";

// What idle callbacks reach. A wake-up may outlive the loop that asked for it (it stays queued
// on the default context), so it holds this by shared pointer and finds the host gone.
struct Link {
  std::mutex mutex;
  // Set by run() before the loop starts and cleared after it ends; null makes a late callback do
  // nothing.
  BackendHost* host = nullptr;
};

// GLib calls this when it destroys a source. It frees that source's own shared_ptr, and the Link
// goes with the last one.
void release_link(gpointer data) { delete static_cast<std::shared_ptr<Link>*>(data); }

template <class F>
void with_host(gpointer data, F&& f) {
  auto& link = **static_cast<std::shared_ptr<Link>*>(data);
  BackendHost* host = nullptr;
  {
    // Only the pointer is read under the lock. If f runs a nested main loop, another callback can
    // enter here on the same thread, and a held mutex would deadlock. Using the host after
    // unlocking relies on callbacks running on the thread that ends run().
    std::lock_guard lock(link.mutex);
    host = link.host;
  }
  if (host == nullptr) return;
  // An exception must not unwind through GLib's C frames, so it stops here.
  try {
    f(*host);
  } catch (...) {
    log::error(kTarget, "shell: a main-loop callback threw");
  }
}

gboolean on_start(gpointer data) {
  with_host(data, [](BackendHost& h) { h.loop_started(); });
  return G_SOURCE_REMOVE;
}

gboolean on_wake(gpointer data) {
  with_host(data, [](BackendHost& h) { h.drain(); });
  return G_SOURCE_REMOVE;
}

// GLib dispatches this from the loop, not inside the signal handler, so the host may lock and
// allocate as usual. The source stays installed, so a repeated signal is reported too, until run()
// removes it.
gboolean on_signal(gpointer data) {
  with_host(data, [](BackendHost& h) { h.exit_requested(0); });
  return G_SOURCE_CONTINUE;
}

// Whether views_ is set decides how most calls behave: with it they go to the GTK windows, without
// it they succeed quietly or fail. It is not locked, so those calls belong on the main thread,
// while wake() may come from elsewhere.
class GlibBackend final : public Backend, public DesktopBackend {
 public:
  GlibBackend() : link_(std::make_shared<Link>()) {}

  // Blocks until quit(). The host must outlive this call, as the views and the queued callbacks
  // use it.
  void run(BackendHost& host) override {
    {
      std::lock_guard lock(link_->mutex);
      link_->host = &host;
    }
    main_thread_ = std::this_thread::get_id();
    if (linux_gtk::init_gtk_on_main_thread()) {
      views_ = std::make_unique<linux_gtk::WebViews>(host);
      linux_gtk::set_page_scripts(views_.get());
    }
    loop_ = g_main_loop_new(nullptr, FALSE);
    const guint term = g_unix_signal_add_full(G_PRIORITY_DEFAULT, SIGTERM, on_signal, copy_link(), release_link);
    const guint intr = g_unix_signal_add_full(G_PRIORITY_DEFAULT, SIGINT, on_signal, copy_link(), release_link);
    // High priority puts loop_started ahead of wake-ups queued before run(), which wait on the
    // same context at default priority.
    g_idle_add_full(G_PRIORITY_HIGH, on_start, copy_link(), release_link);
    g_main_loop_run(loop_);
    // These sources never remove themselves, so they would stay on the default context after the
    // loop.
    g_source_remove(term);
    g_source_remove(intr);
    g_main_loop_unref(loop_);
    loop_ = nullptr;
    // Torn down while the host is still set, since the views were built with a reference to it.
    // The page scripts' raw pointer is cleared before the views it points to are destroyed.
    trays_.clear();
    linux_gtk::set_page_scripts(nullptr);
    views_.reset();
    std::lock_guard lock(link_->mutex);
    link_->host = nullptr;
  }

  void quit() override {
    // Does nothing before run() has made the loop or after it has released it.
    if (loop_ != nullptr) g_main_loop_quit(loop_);
  }

  // Adding an idle source is thread-safe in GLib. Each call queues its own callback, at default
  // priority so that tasks do not wait behind GTK's redraws.
  void wake() override { g_idle_add_full(G_PRIORITY_DEFAULT, on_wake, copy_link(), release_link); }

  Result<void> apply(WindowOp op, const WindowProps& props) override {
    // Without a display the operation still reports success, so the caller carries on as if the
    // window were there.
    if (views_) return views_->apply(op, props);
    log::debug(kTarget, "shell: window {}: {} (recorded, not drawn)", props.label, window_op_name(op));
    return {};
  }

  void deliver(std::string_view label, const Event& event) override {
    if (views_) views_->deliver(label, event);
  }

  Result<void> set_window_icon(std::string_view label, const Image& image) override {
    if (views_) return views_->set_icon(label, image);
    return {};
  }

  Result<void*> native_handle(std::string_view label) override {
    if (views_) return views_->native_handle(label);
    // There is no pointer to give back here, so this fails where the other window calls succeed.
    return failure("window " + std::string(label) + " has no native window (no display)");
  }

  // The icon lives on the session bus, with or without a display.
  Result<void> create_tray(const TrayIconSpec& spec, TrayClicked clicked) override {
    // An id already in use replaces its icon; the new item is built before the old one is
    // destroyed.
    trays_.insert_or_assign(spec.id, std::make_unique<linux_gtk::StatusNotifierItem>(spec, std::move(clicked)));
    return {};
  }

  Result<void> set_tray_image(std::string_view id, const std::optional<Image>& image) override {
    auto it = trays_.find(id);
    if (it == trays_.end()) return failure("no tray icon " + std::string(id));
    it->second->set_image(image);
    return {};
  }

  // From GDK once it runs; without a display there is none.
  std::optional<Monitor> primary_monitor() override {
    if (!linux_gtk::gtk_ready()) return std::nullopt;
    if (main_thread_ == std::this_thread::get_id()) return views_ ? views_->primary_monitor() : std::nullopt;
    // GDK belongs to the main thread: from elsewhere, the X server's own list answers.
    auto list = monitors();
    if (!list || list->empty()) return std::nullopt;
    return list->front();
  }

  // From the X server's own list (RandR 1.5), else the screen's size.
  std::optional<std::vector<Monitor>> monitors() override {
    std::vector<Monitor> list;
    // Opens a connection of its own on each call, so a thread other than the main one can ask
    // without touching GDK's.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    const ::Window root = DefaultRootWindow(display);
    int count = 0;
    int event_base = 0, error_base = 0;
    // The extension is queried first; without it info stays null and the fallback below applies.
    // True asks for active monitors only.
    XRRMonitorInfo* info = XRRQueryExtension(display, &event_base, &error_base) != 0
                               ? XRRGetMonitors(display, root, True, &count)
                               : nullptr;
    for (int i = 0; info != nullptr && i < count; ++i) {
      list.push_back(Monitor{{info[i].x, info[i].y},
                             {static_cast<std::uint32_t>(info[i].width), static_cast<std::uint32_t>(info[i].height)}});
    }
    if (info != nullptr) XRRFreeMonitors(info);
    // Reports the whole screen as one monitor at 0,0, so a list that is returned holds at least
    // one entry.
    if (list.empty()) {
      const int screen = DefaultScreen(display);
      list.push_back(Monitor{{0, 0},
                             {static_cast<std::uint32_t>(DisplayWidth(display, screen)),
                              static_cast<std::uint32_t>(DisplayHeight(display, screen))}});
    }
    XCloseDisplay(display);
    return list;
  }

 private:
  // The caller must pass the result to GLib together with release_link, or the copy leaks.
  gpointer copy_link() { return new std::shared_ptr<Link>(link_); }

  std::shared_ptr<Link> link_;
  GMainLoop* loop_ = nullptr;
  std::unique_ptr<linux_gtk::WebViews> views_;
  std::map<std::string, std::unique_ptr<linux_gtk::StatusNotifierItem>, std::less<>> trays_;
  // Starts as the constructing thread; run() replaces it with the thread that runs the loop.
  std::thread::id main_thread_ = std::this_thread::get_id();
};

}  // namespace

// Construction only makes the Link: GTK, the views and the loop wait for run().
std::unique_ptr<Backend> make_default_backend() { return std::make_unique<GlibBackend>(); }

void prepare_web_engine() { linux_gtk::tune_for_software_rendering(); }

}  // namespace quorvantel::shell
