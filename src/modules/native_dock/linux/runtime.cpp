// The dock on Linux: the window lives on the main thread (WindowHost), the dock's logic on
// `quorvantel-dock` (DockLoop). Synchronous questions of the dock thread (pointer, screen)
// go to an Xlib connection of its own, so they never wait for the main thread.

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <future>
#include <set>
#include <utility>
#include <vector>

#include "modules/native_dock/dock_runtime.hpp"
#include "modules/native_dock/linux/dock_loop.hpp"
#include "modules/native_dock/linux/monitors.hpp"
#include "modules/native_dock/linux/window_host.hpp"

namespace quorvantel::modules::native_dock {
namespace {

using linux_host::DockLoop;
using linux_host::WindowHost;

// Joins the two threads: window reports are posted to the dock loop and handled by `events_`
// there, while drawing and visibility calls go to the host. It must be owned by a shared_ptr,
// since start() relies on weak_from_this().
class LinuxDock final : public RunningDock, public DockWindow, public std::enable_shared_from_this<LinuxDock> {
 public:
  std::expected<void, std::string> start(MakeDockEvents make) {
    // The dock owns the host, so a strong reference in the host's callback could keep both alive
    // for good. A report that comes after the dock is gone is dropped.
    std::weak_ptr<LinuxDock> weak = weak_from_this();
    host_ = WindowHost::create([weak](std::function<void(DockWindowEvents&)> report) {
      if (auto self = weak.lock()) self->deliver(std::move(report));
    });
    if (!host_) return std::unexpected("the window could not be created");
    xid_ = host_->xid();
    // Set before the loop starts, so the dock thread never sees the handler half assigned.
    loop_.on_timer([this](std::uint32_t id) {
      if (events_) events_->on_timer(id);
    });
    loop_.start();
    std::promise<bool> built;
    auto done = built.get_future();
    // Capturing locals by reference works because start() waits for the result below. The X
    // connection and the events object are made here since the dock thread is the one that uses
    // them.
    loop_.post([this, &built, &make] {
      display_ = XOpenDisplay(nullptr);
      events_ = make(*this);
      built.set_value(events_ != nullptr);
    });
    if (done.get()) return {};
    // The thread is already running at this point, so a failed build goes through the full
    // teardown.
    stop();
    return std::unexpected("the dock could not be built");
  }

  // RunningDock
  std::uintptr_t handle() const override { return xid_; }
  void post(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) override {
    deliver([message, wparam, lparam](DockWindowEvents& e) { e.on_message(message, wparam, lparam); });
  }
  // Blocks until the dock thread has run the task, so calling it from the dock thread would wait
  // for itself. Without an events object the task is skipped, but the caller is still released.
  void run_on_dock(std::function<void(DockWindow&, DockWindowEvents&)> task) override {
    std::promise<void> ran;
    auto done = ran.get_future();
    loop_.post([&] {
      if (events_) task(*this, *events_);
      ran.set_value();
    });
    done.wait();
  }
  void stop() override {
    if (stopped_) return;
    stopped_ = true;
    // Queued ahead of the loop's quit, so this teardown runs on the dock thread before the join.
    // The events object goes before the display it may query, and the window is destroyed last,
    // when no dock task can reach it.
    loop_.post([this] {
      // Calls the loop directly: this class's own kill_timer() would erase from `armed_` during
      // the iteration.
      for (const auto id : armed_) loop_.kill_timer(id);
      events_.reset();
      if (display_ != nullptr) XCloseDisplay(std::exchange(display_, nullptr));
    });
    loop_.stop();
    if (host_) host_->destroy();
  }

  // DockWindow
  ScreenSize primary_screen_size() override { return primary_screen(); }
  bool modifier_held(ModifierKey key) override {
    // The pointer query also returns the modifier state. If it fails the mask is 0 and each key
    // counts as not held.
    const auto mask = pointer_state().mask;
    switch (key) {
      case ModifierKey::shift: return (mask & ShiftMask) != 0;
      case ModifierKey::control: return (mask & ControlMask) != 0;
      case ModifierKey::alt: return (mask & Mod1Mask) != 0;
      case ModifierKey::super: return (mask & Mod4Mask) != 0;
    }
    return false;
  }
  void present(const render::Pixmap& canvas, std::int32_t x, std::int32_t y) override {
    const auto w = static_cast<std::int32_t>(canvas.width()), h = static_cast<std::int32_t>(canvas.height());
    // Right and bottom are exclusive: x 100 with a width of 400 gives 500.
    last_rect_ = ScreenRect{x, y, x + w, y + h};
    const auto bytes = canvas.bytes();
    // The pixels are copied because the window lives on the main thread and must not depend on the
    // caller's canvas.
    host_->present(linux_host::DockImage{x, y, w, h, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
  }
  void set_input_region(std::span<const Rect> parts) override {
    host_->set_input(std::vector<Rect>(parts.begin(), parts.end()));
  }
  void show_no_activate() override {
    // Kept here so that visible() can answer without asking the main thread.
    visible_ = true;
    host_->show();
  }
  void hide() override {
    visible_ = false;
    host_->hide();
  }
  bool visible() override { return visible_; }
  void set_timer(std::uint32_t id, std::chrono::milliseconds period) override {
    armed_.insert(id);
    loop_.set_timer(id, static_cast<std::uint32_t>(period.count()));
  }
  void kill_timer(std::uint32_t id) override {
    armed_.erase(id);
    loop_.kill_timer(id);
  }
  Instant now() override { return DockClock::now(); }
  void track_leave() override {}  // GTK reports every leave
  std::optional<ScreenPoint> cursor_position() override {
    const auto state = pointer_state();
    if (!state.ok) return std::nullopt;
    return ScreenPoint{state.x, state.y};
  }
  std::optional<ScreenRect> window_rect() override { return last_rect_; }
  void begin_drag(std::vector<std::filesystem::path> paths) override { host_->begin_drag(std::move(paths)); }

 private:
  struct PointerState {
    bool ok = false;
    std::int32_t x = 0, y = 0;
    unsigned mask = 0;
  };
  PointerState pointer_state() const {
    PointerState out;
    if (display_ == nullptr) return out;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    // Fails when the pointer is on another X screen; cursor_position() then gives no point.
    if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rx, &ry, &wx, &wy, &mask)) return out;
    return {true, rx, ry, mask};
  }
  ScreenSize primary_screen() const;

  void deliver(std::function<void(DockWindowEvents&)> report) {
    loop_.post([this, report = std::move(report)] {
      // Checked when the task runs, not when it is posted, because stop() may have reset the
      // events object in between.
      if (events_) report(*events_);
    });
  }

  DockLoop loop_;
  std::shared_ptr<WindowHost> host_;
  std::uintptr_t xid_ = 0;
  bool stopped_ = false;
  // Dock thread only.
  std::unique_ptr<DockWindowEvents> events_;
  Display* display_ = nullptr;
  bool visible_ = false;
  // Empty until the first present(), and kept while the dock is hidden.
  std::optional<ScreenRect> last_rect_;
  std::set<std::uint32_t> armed_;
};

ScreenSize LinuxDock::primary_screen() const {
  // Without an X connection a fixed size stands in, so placement still has a screen to work with.
  if (display_ == nullptr) return {1920, 1080};
  const int screen = DefaultScreen(display_);
  const ScreenSize whole{DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
  std::vector<linux_host::Monitor> monitors;
  int count = 0;
  // True asks for active monitors only. A null result leaves the list empty, and primary_monitor()
  // then falls back to the whole screen.
  if (XRRMonitorInfo* found = XRRGetMonitors(display_, DefaultRootWindow(display_), True, &count)) {
    for (int i = 0; i < count; ++i) {
      const XRRMonitorInfo& m = found[i];
      monitors.push_back({m.x, m.y, m.width, m.height, m.primary != 0});
    }
    XRRFreeMonitors(found);
  }
  return linux_host::primary_monitor(monitors, whole);
}

}  // namespace

std::expected<std::shared_ptr<RunningDock>, std::string> start_dock_window(MakeDockEvents make) {
  // Comes first because start() creates the window, which needs the toolkit.
  if (!linux_host::init_toolkit()) return std::unexpected("no display");
  auto dock = std::make_shared<LinuxDock>();
  if (auto started = dock->start(std::move(make)); !started) return std::unexpected(started.error());
  return dock;
}

}  // namespace quorvantel::modules::native_dock
