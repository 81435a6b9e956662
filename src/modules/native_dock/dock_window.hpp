#pragma once
// The dock's window as the dock thread sees it, and what the window reports back. The OS
// layers (win32/, linux/) only turn their events into DockWindowEvents calls and carry out
// DockWindow requests; every rule about what to show lives in the portable handlers. Both
// sides are used on the dock thread only, except DockWindow::post, which any thread may call.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "modules/native_dock/dock_port.hpp"
#include "modules/native_dock/dock_state.hpp"

namespace quorvantel::modules::native_dock {

struct ScreenPoint {
  std::int32_t x = 0, y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

enum class DragOutcome : std::uint8_t {
  dropped_copy,  // the target took the files as copies
  dropped_move,  // the target took them and moves them
  refused,       // let go over a target that did not take them
  cancelled,     // Escape, or the drag could not start
};

inline bool target_took_files(DragOutcome outcome) {
  return outcome == DragOutcome::dropped_copy || outcome == DragOutcome::dropped_move;
}

// What the window asks of the dock's logic. Never throws out: the OS layers catch and log.
class DockWindowEvents {
 public:
  virtual ~DockWindowEvents() = default;
  // Client coordinates of the window.
  virtual void on_mouse_move(std::int32_t x, std::int32_t y) = 0;
  virtual void on_left_down(std::int32_t x, std::int32_t y) = 0;
  virtual void on_left_up(std::int32_t x, std::int32_t y) = 0;
  // The second press of a double click arrives as this alone.
  virtual void on_left_double_click(std::int32_t x, std::int32_t y) = 0;
  virtual void on_right_down(std::int32_t x, std::int32_t y) = 0;
  virtual void on_mouse_leave() = 0;
  // A point in client coordinates takes clicks (else they reach the windows below).
  virtual bool hit_test(float x, float y) = 0;
  virtual void on_timer(std::uint32_t id) = 0;
  // One of the dock messages (WM_DOCK_*), posted by any thread.
  virtual void on_message(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) = 0;
  // The system's colour scheme or accent changed.
  virtual void on_theme_changed() = 0;
  // Files dropped on the window, in the order the source listed them; the drop has already
  // been answered as a copy.
  virtual void on_files_dropped(std::vector<std::filesystem::path> paths) = 0;
  // How a drag begun with DockWindow::begin_drag ended.
  virtual void on_drag_finished(DragOutcome outcome) = 0;
};

// What the dock's logic asks of its window beyond what the frame presenter needs.
class DockWindow : public DockWindowPort {
 public:
  // HWND on Windows, the X window id on Linux.
  virtual std::uintptr_t handle() const = 0;
  // The parts of the presented frame that take clicks (the body and the open menu's entries);
  // elsewhere clicks reach the windows below. Windows asks DockWindowEvents::hit_test instead.
  virtual void set_input_region(std::span<const Rect> parts) = 0;
  // Any thread: queues a dock message for DockWindowEvents::on_message. Never blocks.
  virtual void post(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) = 0;
  // Asks for a leave report (DockWindowEvents::on_mouse_leave) once the pointer is outside.
  virtual void track_leave() = 0;
  virtual std::optional<ScreenPoint> cursor_position() = 0;
  // The window's rectangle on screen.
  virtual std::optional<ScreenRect> window_rect() = 0;
  // Begins a drag of these files out of the dock (copy or move allowed); the result comes
  // back through DockWindowEvents::on_drag_finished. While it runs, drops on the dock itself
  // are refused.
  virtual void begin_drag(std::vector<std::filesystem::path> paths) = 0;
  // The window reports theme changes itself (Windows' WM_SETTINGCHANGE); else the dock
  // watches the system theme.
  virtual bool reports_theme_changes() const { return false; }
};

}  // namespace quorvantel::modules::native_dock
