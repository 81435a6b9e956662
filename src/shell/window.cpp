/*
 * Turns each operation on a window handle into a call on the shared core, naming the window by its
 * label. Most pass the operation together with a small edit of the stored properties, so the
 * record and the request to the backend travel in one call. Closing and attaching handlers go
 * through core calls of their own.
 */
#include "shell/window.hpp"

#include "shell/core.hpp"

namespace quorvantel::shell {

std::string_view window_op_name(WindowOp op) {
  switch (op) {
    case WindowOp::create: return "create";
    case WindowOp::show: return "show";
    case WindowOp::hide: return "hide";
    case WindowOp::set_focus: return "set_focus";
    case WindowOp::unminimize: return "unminimize";
    case WindowOp::set_position: return "set_position";
    case WindowOp::set_ignore_cursor_events: return "set_ignore_cursor_events";
    case WindowOp::close: return "close";
    case WindowOp::minimize: return "minimize";
    case WindowOp::start_dragging: return "start_dragging";
  }
  // The switch has no default, so a compiler that checks enum switches can point out an operation
  // without a name; only a value outside the enum gets here.
  return "window operation";
}

std::optional<WindowProps> Window::props() const { return core_->props(label_); }

Result<void> Window::show() const {
  return core_->change_window(label_, WindowOp::show, [](WindowProps& p) { p.visible = true; });
}

// Drops the focus flag as well, and show() does not restore it: a window hidden and shown again is
// recorded as unfocused until something sets the flag.
Result<void> Window::hide() const {
  return core_->change_window(label_, WindowOp::hide, [](WindowProps& p) {
    p.visible = false;
    p.focused = false;
  });
}

Result<void> Window::set_focus() const {
  return core_->change_window(label_, WindowOp::set_focus, [](WindowProps& p) { p.focused = true; });
}

Result<void> Window::unminimize() const {
  return core_->change_window(label_, WindowOp::unminimize, [](WindowProps& p) { p.minimized = false; });
}

Result<void> Window::set_position(PhysicalPosition position) const {
  // The edit borrows the argument by reference, so it must run before this call returns.
  return core_->change_window(label_, WindowOp::set_position, [&](WindowProps& p) { p.position = position; });
}

Result<void> Window::set_ignore_cursor_events(bool ignore) const {
  return core_->change_window(label_, WindowOp::set_ignore_cursor_events,
                              [&](WindowProps& p) { p.ignore_cursor_events = ignore; });
}

Result<void> Window::minimize() const {
  return core_->change_window(label_, WindowOp::minimize, [](WindowProps& p) {
    p.minimized = true;
    p.focused = false;
  });
}

Result<void> Window::start_dragging() const {
  // The edit is empty because starting a drag changes no recorded property.
  return core_->change_window(label_, WindowOp::start_dragging, [](WindowProps&) {});
}

Result<void> Window::close() const { return core_->close_window(label_); }

void Window::on_window_event(WindowEventHandler handler) const { core_->add_window_handler(label_, std::move(handler)); }

}  // namespace quorvantel::shell
