#pragma once
// A private X server for one test, XTEST input through xdotool, and programs that talk on
// standard output a line at a time (the drag peer): desktop tests run on real facilities.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/eventually.hpp"

namespace quorvantel::testing {

class Xvfb {
 public:
  // 1920 x 1080 unless told; the display number is picked by the server.
  explicit Xvfb(int width = 1920, int height = 1080);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool ok() const { return !name_.empty(); }
  // ":N".
  const std::string& display() const { return name_; }
  // xdotool with these arguments on this display; true when it succeeded.
  bool xdotool(const std::string& arguments) const;
  // XTEST input straight from this process, synchronised with the server: a key by its X
  // keycode (xdotool adds modifier presses of its own), a button, an absolute pointer move.
  void key(unsigned keycode, bool down);
  void tap(unsigned keycode);
  void button(unsigned button, bool down);
  void move_to(int x, int y);
  // Adds a monitor (RandR 1.5) over this part of the screen, as a second display would.
  void add_monitor(const std::string& name, int x, int y, int width, int height, bool primary);

 private:
  void* connection();

  pid_t pid_ = 0;
  std::string name_;
  void* display_ = nullptr;
};

// Points $DISPLAY at a server for the scope.
class DisplayScope {
 public:
  explicit DisplayScope(const std::string& display);
  ~DisplayScope();

 private:
  std::optional<std::string> previous_;
};

// A child program with standard input kept open (closing it asks the program to end) and
// standard output read by lines.
class LineChild {
 public:
  LineChild(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& extra_environment = {});
  ~LineChild();
  LineChild(const LineChild&) = delete;
  LineChild& operator=(const LineChild&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The program has ended (reaped here; the destructor then waits for nothing).
  bool exited();
  // The next line that starts with `prefix`, skipping the others; none at the time limit or
  // at the end of the output.
  std::optional<std::string> wait_for(const std::string& prefix, std::chrono::milliseconds limit = kPatience);
  // Every line read so far.
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::optional<std::string> next_line(std::chrono::steady_clock::time_point until);

  pid_t pid_ = 0;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
  std::vector<std::string> lines_;
};

// A bare override-redirect window on a connection of its own (a dock stand-in for stacking).
class PlainWindow {
 public:
  PlainWindow(const std::string& display, int x, int y, int width, int height);
  ~PlainWindow();
  PlainWindow(const PlainWindow&) = delete;
  PlainWindow& operator=(const PlainWindow&) = delete;
  unsigned long id() const { return window_; }
  void raise();
  // Sets a property of atoms (named) on this window; on the root when `on_root`.
  void set_atoms(const std::string& property, const std::vector<std::string>& atoms, bool on_root = false);
  // Names this window the root's `_NET_ACTIVE_WINDOW`, as a window manager would.
  void make_active();

 private:
  void* display_ = nullptr;
  unsigned long window_ = 0;
};

// The root window's children, bottom to top.
std::vector<unsigned long> stacking_order(const std::string& display);

// A top-level window as the server sees it now.
struct WindowGeometry {
  unsigned long id = 0;
  bool viewable = false;
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WindowGeometry&) const = default;
};
// The first child of the root whose name is `title`; none when there is none.
std::optional<WindowGeometry> find_window(const std::string& display, const std::string& title);
// Every child of the root whose name is `title`, bottom to top.
std::vector<WindowGeometry> find_windows(const std::string& display, const std::string& title);
// Polls find_window until `wanted` holds of it (also of none) or the limit passes; the last answer.
std::optional<WindowGeometry> wait_for_window(const std::string& display, const std::string& title,
                                              const std::function<bool(const std::optional<WindowGeometry>&)>& wanted,
                                              std::chrono::milliseconds limit);

// The XDND peer (tests/peers/xdnd_peer.cpp) on a display, ended when this goes.
LineChild start_xdnd_peer(const std::string& display, const std::vector<std::string>& arguments);

}  // namespace quorvantel::testing
