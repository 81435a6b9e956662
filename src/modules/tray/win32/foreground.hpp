#pragma once
// Steps of bringing a window to the foreground on Windows, through a table of the eight system
// functions it calls, so tests can stand in for the system.

#include <windows.h>

#include <functional>

namespace quorvantel::modules::tray::win32 {

struct ForegroundApi {
  std::function<BOOL(HWND, HWND, int, int, int, int, UINT)> set_window_pos;
  std::function<BOOL(HWND)> bring_window_to_top;
  std::function<DWORD()> get_current_thread_id;
  std::function<HWND()> get_foreground_window;
  std::function<DWORD(HWND, LPDWORD)> get_window_thread_process_id;
  std::function<BOOL(DWORD, DWORD, BOOL)> attach_thread_input;
  std::function<BOOL(HWND)> set_foreground_window;
  std::function<HWND(HWND)> set_active_window;

  static ForegroundApi system();
};

// A topmost flip, bring to top, then the foreground request with the foreground thread's input
// attached for its duration when another thread owns the foreground. Logs when refused.
void raise_to_foreground(HWND window, const ForegroundApi& api);

}  // namespace quorvantel::modules::tray::win32
