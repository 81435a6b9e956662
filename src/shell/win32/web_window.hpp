#pragma once
// One top-level window per label, the frame a web view fills. Frameless windows are plain
// popups; a resizable one sizes from a band along its edges and shows no system frame. Click-through is a layered,
// transparent window; sizes are logical and scaled by the DPI of the window's monitor.
// Main thread only.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

#include "shell/types.hpp"
#include "shell/window.hpp"

namespace quorvantel::shell::win32 {

struct WebWindowEvents {
  std::function<void()> close_requested;     // the system asked to close (WM_CLOSE)
  std::function<void(bool)> focus_changed;   // WM_ACTIVATE
  std::function<void()> resized;             // the client area changed
  std::function<void()> moved;               // the window moved on the screen
};

// The window styles for a window's properties.
struct WindowStyles {
  DWORD style = 0;
  DWORD ex_style = 0;
};
WindowStyles window_styles(const WindowProps& props);

class WebWindow {
 public:
  static Result<std::unique_ptr<WebWindow>> create(const WindowProps& props, WebWindowEvents events);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  // The DPI scale of the monitor the window is on (1.0 at 96 DPI).
  double scale() const;
  RECT client_rect() const;
  // Where the web view goes: the client area, less the sizing band of a window that sizes
  // without a system frame.
  RECT content_rect() const;

  void show(bool activate);
  void hide();
  void focus();
  void minimize();
  void unminimize();
  void set_position(PhysicalPosition position);
  void set_ignore_cursor_events(bool ignore);
  // A veiled window is drawn fully see-through (its page goes on drawing) until unveiled.
  void set_veiled(bool veiled);
  // Kept off the taskbar whatever it was made with (while it draws ahead, out of sight).
  void set_off_taskbar(bool off);
  // Moves the window with the pointer while the button stays down; starts once the current
  // message is handled, so the caller returns first.
  void start_dragging();
  // Runs `task` from this window's message queue, after the current message.
  void post(std::function<void()> task);
  // Runs `task` once after `ms`, in place of one still waiting; cancel_later drops it.
  void later(UINT ms, std::function<void()> task);
  void cancel_later();

  // For the window procedure.
  LRESULT handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

 private:
  WebWindow(const WindowProps& props, WebWindowEvents events);

  HWND hwnd_ = nullptr;
  WebWindowEvents events_;
  std::optional<LogicalSize> min_size_;
  std::function<void()> later_;
  bool veiled_ = false;
  bool skip_taskbar_ = false;
  bool resizable_ = true;
  bool decorated_ = true;
};

}  // namespace quorvantel::shell::win32
