/*
 * Runs a private X server and other child programs for desktop tests, and acts on that server as a
 * client. The server must be up first, because its display name is what the windows, queries and
 * child programs connect with. Input and window changes are synchronised before the call returns,
 * so that other connections see them. The window queries open a connection for each call, while
 * the server object and each plain window keep one for their lifetime.
 */
#include "support/linux/x_session.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "support/eventually.hpp"
#include "support/image_tools.hpp"

extern char** environ;

namespace quorvantel::testing {
namespace {

// Starts argv[0], looked up on PATH, with this process's environment plus the extra entries. A
// negative in or out leaves that stream inherited; standard error is dropped. Returns 0 when the
// start failed, so callers can test for a pid above 0.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_environment, int in, int out) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const auto& extra : extra_environment) {
    // The '=' stays in the name so that "DISPLAY=:5" replaces DISPLAY but not a variable such as
    // DISPLAY_MODE. Each extra entry must therefore contain one. Removing the old value first
    // leaves a single definition for the child to find.
    const auto name = extra.substr(0, extra.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
    env.push_back(extra);
  }
  // Pointers are taken only once env is complete: growing the vector moves its strings, and a
  // short string keeps its characters inside itself.
  std::vector<char*> envp, args;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> copy = argv;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate made by dup2 does not inherit O_CLOEXEC, so the child keeps a pipe end as 0 or 1
  // while the parent's originals close at the exec.
  if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

Xvfb::Xvfb(int width, int height) {
  int fds[2];
  // With O_CLOEXEC the server does not inherit the read end; only the plain dup below reaches it.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // -displayfd writes the number the server chose; the descriptor must survive the exec.
  const int keep = dup(fds[1]);
  pid_ = spawn({"Xvfb", "-displayfd", std::to_string(keep), "-nolisten", "tcp", "-noreset", "-screen", "0",
                std::to_string(width) + "x" + std::to_string(height) + "x24"},
               {}, -1, -1);
  // Both write ends must be closed here, or the read below could not see end of file when the
  // server dies early.
  close(keep);
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (pid_ > 0 && std::chrono::steady_clock::now() < until && number.find('\n') == std::string::npos) {
    // Short waits bring the loop back to its time check; the number may also arrive in pieces, so
    // reading goes on until the newline.
    if (poll(&p, 1, 100) <= 0) continue;
    char chunk[32];
    const ssize_t n = read(fds[0], chunk, sizeof chunk);
    if (n <= 0) break;
    number.append(chunk, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  const auto end = number.find('\n');
  if (end == std::string::npos) return;
  // Ready means a client gets in: only then do the programs under test see a display.
  const std::string name = ":" + number.substr(0, end);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  // The connection that succeeds is kept in display_ for later input. name_ is set only then, so
  // ok() stays false for a server that never let a client in. Both steps share the 15 seconds.
  if (eventually([&] { return (display_ = XOpenDisplay(name.c_str())) != nullptr; }, left)) name_ = name;
}

Xvfb::~Xvfb() {
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

bool Xvfb::xdotool(const std::string& arguments) const {
  return test::run_command("DISPLAY=" + name_ + " xdotool " + arguments).status == 0;
}

void* Xvfb::connection() {
  if (display_ == nullptr && ok()) display_ = XOpenDisplay(name_.c_str());
  return display_;
}

void Xvfb::add_monitor(const std::string& name, int x, int y, int width, int height, bool primary) {
  auto* d = static_cast<Display*>(connection());
  if (d == nullptr) return;
  XRRMonitorInfo* m = XRRAllocateMonitor(d, 0);
  m->name = XInternAtom(d, name.c_str(), False);
  m->primary = primary ? True : False;
  m->x = x;
  m->y = y;
  m->width = width;
  m->height = height;
  // About 96 DPI.
  m->mwidth = width * 254 / 960;
  // In millimetres, rounded down: a width of 1920 gives 508 and a height of 1080 gives 285.
  m->mheight = height * 254 / 960;
  XRRSetMonitor(d, DefaultRootWindow(d), m);
  XRRFreeMonitors(m);
  XSync(d, False);
}

void Xvfb::key(unsigned keycode, bool down) {
  if (auto* d = static_cast<Display*>(connection())) {
    XTestFakeKeyEvent(d, keycode, down ? True : False, CurrentTime);
    // XSync sends the queued request and waits until the server has handled it; without it the
    // event could sit in this client's buffer.
    XSync(d, False);
  }
}

void Xvfb::tap(unsigned keycode) {
  key(keycode, true);
  key(keycode, false);
}

void Xvfb::button(unsigned number, bool down) {
  if (auto* d = static_cast<Display*>(connection())) {
    XTestFakeButtonEvent(d, number, down ? True : False, CurrentTime);
    XSync(d, False);
  }
}

void Xvfb::move_to(int x, int y) {
  if (auto* d = static_cast<Display*>(connection())) {
    // Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
  }
}

// Changes the environment of the whole process, so nested scopes must end in reverse order to
// restore the right value.
DisplayScope::DisplayScope(const std::string& display) {
  if (const char* old = std::getenv("DISPLAY")) previous_ = old;
  setenv("DISPLAY", display.c_str(), 1);
}

DisplayScope::~DisplayScope() {
  // An empty optional means DISPLAY was not set at all, which is restored by removing it, not by
  // setting it to an empty string.
  if (previous_) {
    setenv("DISPLAY", previous_->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

LineChild::LineChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& extra_environment) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // If the start fails, pid_ is 0 and the pipe has no writer left, so reading lines ends at once
  // instead of waiting for the limit.
  pid_ = spawn(argv, extra_environment, in[0], out[1]);
  close(in[0]);
  close(out[1]);
  in_ = in[1];
  out_ = out[0];
}

LineChild::~LineChild() {
  if (in_ >= 0) close(in_);
  if (pid_ > 0) {
    // Closing standard input ends it; a program that does not listen is ended after a while.
    if (eventually([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, std::chrono::seconds(2))) pid_ = 0;
    // SIGKILL cannot be caught or ignored, so the blocking wait after it comes to an end.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (out_ >= 0) close(out_);
}

bool LineChild::exited() {
  if (pid_ <= 0) return true;
  if (waitpid(pid_, nullptr, WNOHANG) != pid_) return false;
  // Once reaped, the pid may be given to another process; clearing it keeps the destructor from
  // killing that one. started() is false from here on as well.
  pid_ = 0;
  return true;
}

// Hands out one complete line without its newline and records it in lines_. With "a\nb" pending it
// returns "a" and keeps "b" until its newline comes; text left without one at the end of the
// output is not returned.
std::optional<std::string> LineChild::next_line(std::chrono::steady_clock::time_point until) {
  for (;;) {
    if (const auto end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      lines_.push_back(line);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // Checked after the pending text, so a line that has already been read is still returned when
    // the time is up.
    if (left.count() <= 0 || out_ < 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    pending_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::optional<std::string> LineChild::wait_for(const std::string& prefix, std::chrono::milliseconds limit) {
  // One deadline covers all the lines, so a program that keeps printing others cannot stretch the
  // limit. Skipped lines are used up, though they remain in lines().
  const auto until = std::chrono::steady_clock::now() + limit;
  while (auto line = next_line(until)) {
    if (line->starts_with(prefix)) return line;
  }
  return std::nullopt;
}

PlainWindow::PlainWindow(const std::string& display, int x, int y, int width, int height) {
  auto* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return;
  display_ = d;
  XSetWindowAttributes attributes{};
  // Override-redirect has to be set before the window is mapped, so that a window manager leaves
  // its place and stacking alone.
  attributes.override_redirect = True;
  window_ = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                          0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
  XMapWindow(d, window_);
  XSync(d, False);
}

PlainWindow::~PlainWindow() {
  // The server destroys a client's windows when its connection closes, so the window needs no call
  // of its own.
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

void PlainWindow::raise() {
  if (display_ == nullptr) return;
  XRaiseWindow(static_cast<Display*>(display_), window_);
  XSync(static_cast<Display*>(display_), False);
}

void PlainWindow::set_atoms(const std::string& property, const std::vector<std::string>& atoms, bool on_root) {
  auto* d = static_cast<Display*>(display_);
  if (d == nullptr) return;
  std::vector<Atom> values;
  for (const auto& name : atoms) values.push_back(XInternAtom(d, name.c_str(), False));
  // For format 32 Xlib reads an array of long, whatever its size, which is why the values are held
  // as Atom. An empty list leaves the property present with no items.
  XChangeProperty(d, on_root ? DefaultRootWindow(d) : window_, XInternAtom(d, property.c_str(), False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(values.data()),
                  static_cast<int>(values.size()));
  XSync(d, False);
}

void PlainWindow::make_active() {
  auto* d = static_cast<Display*>(display_);
  if (d == nullptr) return;
  const Window value = window_;
  XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
  XSync(d, False);
}

std::vector<unsigned long> stacking_order(const std::string& display) {
  std::vector<unsigned long> out;
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return out;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  // Xlib lists the children bottom to top; they are copied because the array belongs to Xlib and
  // is freed below.
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) out.assign(children, children + count);
  if (children != nullptr) XFree(children);
  XCloseDisplay(d);
  return out;
}

namespace {

XErrorHandler previous_error_handler = nullptr;
// The error handler is shared by the whole process, so this marks the one connection of the
// current thread whose BadWindow errors may be dropped.
thread_local Display* listing = nullptr;

// A window listed by XQueryTree may be gone by the time it is asked about (a drag's own
// windows come and go): that one is skipped; Xlib's default handler would end the test.
// Other connections' errors go on to the handler that was there before.
int skip_gone_windows(Display* d, XErrorEvent* e) {
  if (d == listing && e->error_code == BadWindow) return 0;
  return previous_error_handler != nullptr ? previous_error_handler(d, e) : 0;
}

}  // namespace

std::vector<WindowGeometry> find_windows(const std::string& display, const std::string& title) {
  std::vector<WindowGeometry> found;
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return found;
  static std::once_flag handler_set;
  // Installed once only: a second call would save skip_gone_windows as its own predecessor, and
  // passing on an error would then recurse without end.
  std::call_once(handler_set, [] { previous_error_handler = XSetErrorHandler(skip_gone_windows); });
  listing = d;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      char* name = nullptr;
      // A window without a name, or one that has gone since the listing, is skipped here; the
      // attributes call below fails in the same way if it goes later.
      if (XFetchName(d, children[i], &name) == 0 || name == nullptr) continue;
      const bool match = title == name;
      XFree(name);
      XWindowAttributes a{};
      if (match && XGetWindowAttributes(d, children[i], &a))
        found.push_back(WindowGeometry{children[i], a.map_state == IsViewable, a.x, a.y, a.width, a.height});
    }
  }
  if (children != nullptr) XFree(children);
  XCloseDisplay(d);
  // Cleared after the close, because XCloseDisplay does a last sync that can still deliver errors
  // for this connection.
  listing = nullptr;
  return found;
}

std::optional<WindowGeometry> find_window(const std::string& display, const std::string& title) {
  auto all = find_windows(display, title);
  if (all.empty()) return std::nullopt;
  // With several matches this is the lowest in the stacking order.
  return all.front();
}

std::optional<WindowGeometry> wait_for_window(const std::string& display, const std::string& title,
                                              const std::function<bool(const std::optional<WindowGeometry>&)>& wanted,
                                              std::chrono::milliseconds limit) {
  std::optional<WindowGeometry> seen;
  // seen is assigned inside the condition, so the caller gets the very answer that was last
  // judged, not a newer query that might differ.
  eventually([&] { return wanted(seen = find_window(display, title)); }, limit);
  return seen;
}

LineChild start_xdnd_peer(const std::string& display, const std::vector<std::string>& arguments) {
  // LineChild cannot be copied or moved; returning the temporary directly builds it in the
  // caller's object.
  return LineChild(QV_XDND_PEER, arguments, {"DISPLAY=" + display, "GDK_BACKEND=x11", "NO_AT_BRIDGE=1"});
}

}  // namespace quorvantel::testing
