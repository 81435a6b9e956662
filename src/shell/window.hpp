#pragma once
// Windows by label. The shell keeps every window's properties; a backend draws them (or, until
// the web front end exists, only records them). A `Window` is a handle: copying it is cheap and
// its operations fail once the window is closed.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/types.hpp"

namespace quorvantel::shell {

namespace detail {
class Core;
}

// How a window is made. Sizes are logical pixels, positions physical pixels.
struct WindowSpec {
  std::string label;
  std::string url;  // the page, such as "index.html#notifications"
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;  // none: no minimum
  std::optional<PhysicalPosition> position;  // none: centred when `center`, else where the system puts it
  bool center = false;
  bool resizable = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool focused = true;  // at creation: takes the focus; afterwards: has it
  bool visible = true;
  bool ignore_cursor_events = false;
  // Made hidden for a later showing: where the backend can, the page draws its first frame out
  // of sight now, so that showing costs only a frame and not the view's first one.
  bool draw_ahead = false;
  // Events the page gets even when they come before it listens, in order (its page may still be
  // starting when the first ones are sent).
  std::vector<std::string> kept_events;
};

// A window's current properties: its spec as changed by the operations since.
struct WindowProps : WindowSpec {
  bool minimized = false;
};

class WindowEvent {
 public:
  // painted: the page drew a frame with its view in it after the window was shown.
  enum class Kind { close_requested, focus_changed, destroyed, painted };

  Kind kind() const { return kind_; }
  bool focused() const { return focused_; }  // focus_changed only
  // Keeps the window open; meaningful for close_requested only.
  void prevent_close() const {
    if (prevented_ != nullptr) *prevented_ = true;
  }

  static WindowEvent close_requested(bool* prevented) { return WindowEvent(Kind::close_requested, false, prevented); }
  static WindowEvent focus_changed(bool focused) { return WindowEvent(Kind::focus_changed, focused, nullptr); }
  static WindowEvent destroyed() { return WindowEvent(Kind::destroyed, false, nullptr); }
  static WindowEvent painted() { return WindowEvent(Kind::painted, false, nullptr); }

 private:
  WindowEvent(Kind kind, bool focused, bool* prevented) : kind_(kind), focused_(focused), prevented_(prevented) {}
  Kind kind_;
  bool focused_;
  bool* prevented_;
};

class Window;
using WindowEventHandler = std::function<void(Window&, const WindowEvent&)>;

// The operations a backend is asked to carry out, in the order the shell records them.
enum class WindowOp {
  create, show, hide, set_focus, unminimize, set_position, set_ignore_cursor_events, close,
  minimize, start_dragging
};
std::string_view window_op_name(WindowOp op);

class Window {
 public:
  const std::string& label() const { return label_; }
  // The current properties; nullopt once the window is closed.
  std::optional<WindowProps> props() const;

  // Each applies at once to the shell's record; the backend follows on the main thread.
  Result<void> show() const;
  Result<void> hide() const;
  Result<void> set_focus() const;
  Result<void> unminimize() const;
  Result<void> set_position(PhysicalPosition position) const;
  Result<void> set_ignore_cursor_events(bool ignore) const;
  Result<void> minimize() const;
  // Moves the window with the pointer while the primary button stays down (a page's drag region).
  Result<void> start_dragging() const;
  // Asks to close: close-requested handlers run on the main thread and may keep it open.
  Result<void> close() const;

  // Handlers run on the main thread for every event of this window, in the order attached.
  void on_window_event(WindowEventHandler handler) const;

 private:
  friend class detail::Core;
  Window(std::shared_ptr<detail::Core> core, std::string label) : core_(std::move(core)), label_(std::move(label)) {}
  std::shared_ptr<detail::Core> core_;
  std::string label_;
};

}  // namespace quorvantel::shell
