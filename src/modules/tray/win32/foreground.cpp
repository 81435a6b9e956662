/*
 * Brings a window to the front on Windows, where the system may refuse a plain foreground request.
 * The untyped entry point casts the handle and calls the win32 overload with the real system
 * functions. That overload changes the stacking order first, then shares input with the foreground
 * thread while it makes the request.
 */
#include "modules/tray/win32/foreground.hpp"

#include "log/log.hpp"
#include "modules/tray/foreground.hpp"

namespace quorvantel::modules::tray {
namespace win32 {
namespace {
constexpr std::string_view kTarget = "quorvantel_lib::modules::tray";
}

ForegroundApi ForegroundApi::system() {
  // The order must match the fields of ForegroundApi: BringWindowToTop and SetForegroundWindow
  // have the same signature, so swapping them would still compile.
  return {::SetWindowPos,      ::BringWindowToTop,  ::GetCurrentThreadId,  ::GetForegroundWindow,
          ::GetWindowThreadProcessId, ::AttachThreadInput, ::SetForegroundWindow, ::SetActiveWindow};
}

void raise_to_foreground(HWND window, const ForegroundApi& api) {
  constexpr UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW;
  // The flip lifts the window above all others even when the foreground request is refused.
  (void)api.set_window_pos(window, HWND_TOPMOST, 0, 0, 0, 0, flags);
  (void)api.set_window_pos(window, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
  (void)api.bring_window_to_top(window);

  const DWORD our_tid = api.get_current_thread_id();
  const DWORD fg_tid = api.get_window_thread_process_id(api.get_foreground_window(), nullptr);
  bool attached = false;
  // The id is 0 when there is no foreground window, and a thread cannot attach to itself.
  if (fg_tid != 0 && fg_tid != our_tid) attached = api.attach_thread_input(our_tid, fg_tid, TRUE) != FALSE;

  const BOOL foreground = api.set_foreground_window(window);
  (void)api.set_active_window(window);
  // Left attached, the two threads would go on sharing focus and input state.
  if (attached) (void)api.attach_thread_input(our_tid, fg_tid, FALSE);

  if (foreground == FALSE) {
    log::warn(kTarget,
              "bring_main_window_forward: SetForegroundWindow returned 0 even after AttachThreadInput trick "
              "(attached={}, fg_tid={}, our_tid={}); the topmost-flip should still have surfaced the window",
              attached, fg_tid, our_tid);
  }
}

}  // namespace win32

void raise_to_foreground(void* native) { win32::raise_to_foreground(static_cast<HWND>(native), win32::ForegroundApi::system()); }

}  // namespace quorvantel::modules::tray
