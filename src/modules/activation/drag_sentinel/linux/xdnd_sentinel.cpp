/*
 * Keeps an input-only X11 window that receives drag messages and notes whether the drag offers a
 * list of URIs. Callers only change the requests in the shared state, under its mutex, and write a
 * byte to a pipe. One thread serves the display connection, waits on both X events and the pipe,
 * and moves, maps or unmaps the window to match. The window is mapped only while the band is
 * raised and a drag source has been seen taking the XDND selection. An atomic flag carries the
 * answer back to callers.
 */
#include "modules/activation/drag_sentinel/linux/xdnd_sentinel.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <vector>

#include "log/log.hpp"
#include "platform/thread.hpp"

namespace quorvantel::modules::activation::drag_sentinel {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::modules::activation::drag_sentinel::linux";
constexpr long kXdndVersion = 5;

// Xlib's default error handler ends the process, and the peers of a drag are other programs'
// windows that can vanish at any time: errors on a sentinel's own connection are dropped, any
// other goes on to the handler that was there before.
std::mutex g_error_mutex;
std::vector<Display*> g_quiet_displays;
XErrorHandler g_previous_handler = nullptr;

int quiet_error_handler(Display* display, XErrorEvent* error) {
  XErrorHandler previous = nullptr;
  {
    std::lock_guard lock(g_error_mutex);
    if (std::ranges::find(g_quiet_displays, display) != g_quiet_displays.end()) return 0;
    // Copied under the lock but called after it, so the mutex is not held while another handler
    // runs.
    previous = g_previous_handler;
  }
  return previous != nullptr ? previous(display, error) : 0;
}

void add_quiet_display(Display* display) {
  static std::once_flag installed;
  std::call_once(installed, [] {
    // Held across the installation, so an error arriving on another thread waits until the
    // previous handler is stored.
    std::lock_guard lock(g_error_mutex);
    g_previous_handler = XSetErrorHandler(quiet_error_handler);
  });
  std::lock_guard lock(g_error_mutex);
  g_quiet_displays.push_back(display);
}

void remove_quiet_display(Display* display) {
  // Done before the connection closes: a later Display could get the same address and would have
  // its errors dropped too.
  std::lock_guard lock(g_error_mutex);
  std::erase(g_quiet_displays, display);
}

struct Atoms {
  Atom aware, enter, position, status, leave, drop, finished, selection, type_list, uri_list;
  explicit Atoms(Display* d)
      : aware(XInternAtom(d, "XdndAware", False)),
        enter(XInternAtom(d, "XdndEnter", False)),
        position(XInternAtom(d, "XdndPosition", False)),
        status(XInternAtom(d, "XdndStatus", False)),
        leave(XInternAtom(d, "XdndLeave", False)),
        drop(XInternAtom(d, "XdndDrop", False)),
        finished(XInternAtom(d, "XdndFinished", False)),
        selection(XInternAtom(d, "XdndSelection", False)),
        type_list(XInternAtom(d, "XdndTypeList", False)),
        uri_list(XInternAtom(d, "text/uri-list", False)) {}
};

}  // namespace

// The requests as callers last left them. Both the sentinel and its thread hold this, so the pipe
// ends stay open until the last holder is gone.
struct XdndSentinel::Shared {
  std::mutex mutex;
  bool raised = false;
  engine::DwellZone::Rect zone{};
  std::uintptr_t dock = 0;
  std::uint64_t placements = 0;  // +1 per raise or reposition: the band is placed anew
  bool stopping = false;
  int wake[2] = {-1, -1};
  ~Shared() {
    for (int fd : wake) {
      if (fd >= 0) close(fd);
    }
  }
};

namespace {

// The thread's side of the sentinel. Its plain members need no lock, because only that thread uses
// them once `run` has begun.
class Server {
 public:
  Server(Display* display, Window window, int xi_opcode, int fixes_event, std::shared_ptr<XdndSentinel::Shared> shared,
         std::shared_ptr<std::atomic<bool>> file_drag, std::shared_ptr<std::atomic<bool>> mapped)
      : display_(display),
        window_(window),
        xi_opcode_(xi_opcode),
        fixes_event_(fixes_event),
        atoms_(display),
        shared_(std::move(shared)),
        file_drag_(std::move(file_drag)),
        mapped_(std::move(mapped)) {}

  void run() {
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {shared_->wake[0], POLLIN, 0}};
    while (true) {
      // XPending comes first because Xlib may already have read events into its own queue, where
      // poll on the socket would not see them.
      if (XPending(display_) == 0 && poll(fds, 2, -1) < 0 && errno != EINTR) {
        log::warn(kTarget, "drag_sentinel: poll failed: {}", errno);
        break;
      }
      char drain[64];
      // Emptied before `apply` reads the requests. Callers change the state first and write the
      // byte second, so a request made after this point leaves a byte for the next poll; draining
      // after `apply` could swallow it.
      while (read(shared_->wake[0], drain, sizeof drain) > 0) {
      }
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        handle(event);
      }
      if (!apply()) break;
      XFlush(display_);
    }
    remove_quiet_display(display_);
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }

 private:
  void handle(XEvent& event) {
    // The server assigns the extension's first event number at run time, so the type is that base
    // plus an offset.
    if (event.type == fixes_event_ + XFixesSelectionNotify) {
      const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
      // A drag source takes the XDND selection once its drag begins.
      if (notify.selection == atoms_.selection && notify.owner != None) owner_changed_ = true;
      return;
    }
    if (event.type == ClientMessage && event.xclient.window == window_) {
      client_message(event.xclient);
      return;
    }
    XGenericEventCookie& cookie = event.xcookie;
    if (cookie.type == GenericEvent && cookie.extension == xi_opcode_ && XGetEventData(display_, &cookie)) {
      const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
      // The press comes before any drag it starts, so an owner seen earlier belongs to a past
      // drag. With the flag cleared, the next `apply` unmaps the band until a new owner appears.
      if (cookie.evtype == XI_RawButtonPress && raw->detail == 1) owner_changed_ = false;  // a new press
      XFreeEventData(display_, &cookie);
    }
  }

  void client_message(const XClientMessageEvent& message) {
    const auto source = static_cast<Window>(message.data.l[0]);
    if (message.message_type == atoms_.enter) {
      // An enter message handled after the band was unmapped is ignored; the flag was cleared
      // then, and setting it again could leave it standing.
      if (mapped_->load() && offers_uris(message)) file_drag_->store(true);
    } else if (message.message_type == atoms_.position) {
      // Refused, with an empty rectangle so that every move is reported.
      send(source, atoms_.status, {static_cast<long>(window_), 0, 0, 0, None});
    } else if (message.message_type == atoms_.leave) {
      file_drag_->store(false);
    } else if (message.message_type == atoms_.drop) {
      // The source waits for this reply to its drop; the 0 says the drop was not accepted, and
      // None names no action.
      send(source, atoms_.finished, {static_cast<long>(window_), 0, None, 0, 0});
      file_drag_->store(false);
    }
  }

  bool offers_uris(const XClientMessageEvent& message) {
    // Bit 0 says the source offers more than three types. When clear, the types are in items 2 to
    // 4 of the message; when set, the full list is read from a property on the source's window.
    if ((message.data.l[1] & 1) == 0) {
      for (int i = 2; i <= 4; ++i) {
        if (static_cast<Atom>(message.data.l[i]) == atoms_.uri_list) return true;
      }
      return false;
    }
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    // The length counts 32-bit units, so at most the first 1024 types are looked at. If the source
    // has vanished, the call fails and the answer is false.
    if (XGetWindowProperty(display_, static_cast<Window>(message.data.l[0]), atoms_.type_list, 0, 1024, False,
                           XA_ATOM, &actual, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
      // Xlib hands back format 32 data as an array of longs, even where a long has 64 bits, so it
      // can be read as Atoms.
      const auto* types = reinterpret_cast<const Atom*>(data);
      found = std::find(types, types + count, atoms_.uri_list) != types + count;
    }
    if (data != nullptr) XFree(data);
    return found;
  }

  void send(Window to, Atom type, std::array<long, 5> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display_;
    event.xclient.window = to;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    std::ranges::copy(data, event.xclient.data.l);
    // With an empty event mask the server delivers to the client that created the window, whatever
    // events it selected.
    XSendEvent(display_, to, False, NoEventMask, &event);
  }

  // Brings the window in line with the requests; false once asked to stop.
  bool apply() {
    bool raised = false;
    engine::DwellZone::Rect zone{};
    std::uintptr_t dock = 0;
    std::uint64_t placements = 0;
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->stopping) return false;
      raised = shared_->raised;
      zone = shared_->zone;
      dock = shared_->dock;
      placements = shared_->placements;
    }
    if (!raised) owner_changed_ = false;  // a lowered band waits for the next drag's source
    const bool want = raised && owner_changed_;
    // Placed before it is mapped, so it does not appear at its old position. A mapped band moves
    // only on a new request: count 3 against a placed 2 moves it, equal counts leave it alone.
    if (want && (!mapped_->load() || placements != placed_)) place(zone, dock);
    placed_ = placements;
    if (want && !mapped_->load()) {
      XMapWindow(display_, window_);
      mapped_->store(true);
    } else if (!want && mapped_->load()) {
      XUnmapWindow(display_, window_);
      mapped_->store(false);
      // The drag's leave message may never come once the window is gone, so the flag is cleared
      // here.
      file_drag_->store(false);
    }
    return true;
  }

  void place(const engine::DwellZone::Rect& zone, std::uintptr_t dock) {
    // Rounds outward to cover partly touched pixels: left 10.6 and right 20.2 become 10 and 21, a
    // width of 11. The minimum of 1 is there because X rejects a zero size.
    const double left = std::floor(zone.left), top = std::floor(zone.top);
    const auto width = static_cast<unsigned>(std::max(1.0, std::ceil(zone.right) - left));
    const auto height = static_cast<unsigned>(std::max(1.0, std::ceil(zone.bottom) - top));
    XMoveResizeWindow(display_, window_, static_cast<int>(left), static_cast<int>(top), width, height);
    // A dock that a window manager has put inside a frame is no child of the root, so the band
    // goes to the top of the stack instead.
    if (dock != 0 && is_top_level(static_cast<Window>(dock))) {
      XWindowChanges changes{};
      changes.sibling = static_cast<Window>(dock);
      changes.stack_mode = Below;
      XConfigureWindow(display_, window_, CWSibling | CWStackMode, &changes);
    } else {
      XRaiseWindow(display_, window_);
    }
  }

  // Stacking against a sibling needs one: the dock's window must be a child of the root.
  bool is_top_level(Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    bool found = false;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) != 0) {
      found = std::find(children, children + count, window) != children + count;
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  Display* display_;
  Window window_;
  int xi_opcode_;
  int fixes_event_;
  Atoms atoms_;
  std::shared_ptr<XdndSentinel::Shared> shared_;
  std::shared_ptr<std::atomic<bool>> file_drag_;
  std::shared_ptr<std::atomic<bool>> mapped_;
  bool owner_changed_ = false;
  std::uint64_t placed_ = 0;
};

}  // namespace

// Sets up the window and its event selections on the calling thread, then hands the connection to
// the new thread, so the two do not use it at once. Each failure logs a warning and returns null.
std::unique_ptr<XdndSentinel> XdndSentinel::start(std::optional<std::string> display_name) {
  auto shared = std::make_shared<Shared>();
  if (pipe2(shared->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    log::warn(kTarget, "drag_sentinel: no wake-up pipe: {}", errno);
    return nullptr;
  }
  Display* display = XOpenDisplay(display_name ? display_name->c_str() : nullptr);
  if (display == nullptr) {
    log::warn(kTarget, "drag_sentinel: no X display");
    return nullptr;
  }
  add_quiet_display(display);
  int xi_opcode = 0, xi_event = 0, xi_error = 0, fixes_event = 0, fixes_error = 0;
  int major = 2, minor = 2;
  if (!XQueryExtension(display, "XInputExtension", &xi_opcode, &xi_event, &xi_error) ||
      XIQueryVersion(display, &major, &minor) != Success || !XFixesQueryExtension(display, &fixes_event, &fixes_error)) {
    log::warn(kTarget, "drag_sentinel: the X server lacks XInput 2.2 or XFixes");
    remove_quiet_display(display);
    XCloseDisplay(display);
    return nullptr;
  }
  const Window root = DefaultRootWindow(display);
  XSetWindowAttributes attributes{};
  // Keeps the window manager from framing, placing or managing the band.
  attributes.override_redirect = True;
  const Window window = XCreateWindow(display, root, 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, CWOverrideRedirect,
                                      &attributes);
  // Held in a long-sized Atom because Xlib reads format 32 properties as longs; a 4-byte integer
  // would be read past its end.
  const Atom version = kXdndVersion;
  XChangeProperty(display, window, XInternAtom(display, "XdndAware", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);
  XFixesSelectSelectionInput(display, root, XInternAtom(display, "XdndSelection", False),
                             XFixesSetSelectionOwnerNotifyMask);
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  // Raw presses are selected on the root, so a press over another program's window is seen too.
  XISetMask(bits, XI_RawButtonPress);
  XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
  XISelectEvents(display, root, &mask, 1);
  // Waits until the server has handled the requests above, so a drag that begins right after the
  // start is not missed.
  XSync(display, False);

  std::unique_ptr<XdndSentinel> sentinel(new XdndSentinel());
  sentinel->shared_ = shared;
  sentinel->window_ = window;
  auto server = std::make_shared<Server>(display, window, xi_opcode, fixes_event, shared, sentinel->file_drag_,
                                         sentinel->mapped_);
  // The lambda's shared pointer keeps the server object alive for as long as the thread runs.
  auto thread = platform::try_spawn_named("quorvantel-dnd", [server] { server->run(); });
  if (!thread) {
    log::warn(kTarget, "drag_sentinel: {}", thread.error());
    remove_quiet_display(display);
    XCloseDisplay(display);
    return nullptr;
  }
  sentinel->thread_ = std::move(*thread);
  return sentinel;
}

XdndSentinel::~XdndSentinel() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  wake();
  // Once this returns, the thread has left its loop and closed the display.
  if (thread_.joinable()) thread_.join();
}

void XdndSentinel::wake() {
  // The pipe does not block: when it is full the write fails, which loses nothing, as the bytes
  // already in it will wake the thread.
  const char byte = 1;
  (void)!write(shared_->wake[1], &byte, 1);
}

void XdndSentinel::raise(const engine::DwellZone::Rect& zone, std::uintptr_t dock_window) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->raised = true;
    shared_->zone = zone;
    shared_->dock = dock_window;
    // Counted even when already raised, so a second raise with another zone moves a mapped band.
    ++shared_->placements;
  }
  wake();
}

void XdndSentinel::lower() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->raised = false;
  }
  // Forgotten at once: the engine may ask before the thread has unmapped the band.
  file_drag_->store(false);
  wake();
}

void XdndSentinel::reposition() {
  {
    std::lock_guard lock(shared_->mutex);
    // A lowered band needs no new place, since the next raise brings its own zone and count.
    if (!shared_->raised) return;
    ++shared_->placements;
  }
  wake();
}

}  // namespace quorvantel::modules::activation::drag_sentinel
