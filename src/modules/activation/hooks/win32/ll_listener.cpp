// The Windows hook: WH_KEYBOARD_LL and WH_MOUSE_LL on the listening thread, which pumps
// messages so the hooks are served. Keys are physical: the scan code with its extended flag,
// else the virtual key. A hidden window notes display changes.

#include <windows.h>

#include <mutex>

#include "modules/activation/hooks/key_codes.hpp"
#include "modules/activation/hooks/listener.hpp"

namespace quorvantel::modules::activation::hooks {
namespace {

// The hook procedures have no context argument; one listener runs at a time.
thread_local const std::function<void(const InputEvent&)>* t_callback = nullptr;
// Both pointers are set by `run` on its own thread. Windows calls low-level hook procedures on the
// thread that installed them, so the procedures see these same thread-local values.
thread_local std::atomic<bool>* t_displays = nullptr;

LRESULT CALLBACK keyboard_proc(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION && t_callback != nullptr) {
    const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
    const auto key = key_from_windows(info->scanCode, (info->flags & LLKHF_EXTENDED) != 0, info->vkCode);
    // With Alt held, key presses arrive as WM_SYSKEYDOWN, so both messages count as down.
    // Auto-repeat sends further downs without an up between them.
    const bool down = wparam == WM_KEYDOWN || wparam == WM_SYSKEYDOWN;
    (*t_callback)(down ? InputEvent::key_down(key) : InputEvent::key_up(key));
  }
  // Passing the event on lets it reach its target; returning a nonzero value instead would swallow
  // it.
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK mouse_proc(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION && t_callback != nullptr) {
    const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam);
    const auto& send = *t_callback;
    switch (wparam) {
      case WM_MOUSEMOVE: send(InputEvent::move(info->pt.x, info->pt.y)); break;
      case WM_LBUTTONDOWN: send(InputEvent::button_down(MouseButton::left)); break;
      case WM_LBUTTONUP: send(InputEvent::button_up(MouseButton::left)); break;
      case WM_RBUTTONDOWN: send(InputEvent::button_down(MouseButton::right)); break;
      case WM_RBUTTONUP: send(InputEvent::button_up(MouseButton::right)); break;
      case WM_MBUTTONDOWN: send(InputEvent::button_down(MouseButton::middle)); break;
      case WM_MBUTTONUP: send(InputEvent::button_up(MouseButton::middle)); break;
      case WM_XBUTTONDOWN: send(InputEvent::button_down(MouseButton::other)); break;
      case WM_XBUTTONUP: send(InputEvent::button_up(MouseButton::other)); break;
      // Both wheel axes give the same event; direction and distance are dropped.
      case WM_MOUSEWHEEL:
      case WM_MOUSEHWHEEL: send(InputEvent::wheel()); break;
      default: break;
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK watcher_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_DISPLAYCHANGE && t_displays != nullptr) *t_displays = true;
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

class LowLevelListener final : public Listener {
 public:
  void stop() override {
    // The mutex closes the race with `run`: either `run` finds stopping_ set and returns before
    // hooking, or this call finds the thread id and posts the quit message. stopping_ is not
    // reset, so a stopped listener cannot run again.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    if (thread_id_ != 0) PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
  }

  std::expected<void, ListenError> run(const std::function<void(const InputEvent&)>& on_event,
                                       std::atomic<bool>& displays_changed) override {
    MSG msg;
    // Must come before the thread id is published, because posting to a thread that has no message
    // queue fails and the stop would be lost.
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue exists now
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return {};
      thread_id_ = GetCurrentThreadId();
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HHOOK keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_proc, instance, 0);
    if (keyboard == nullptr) return std::unexpected(ListenError{"keyboard hook", GetLastError()});
    HHOOK mouse = SetWindowsHookExW(WH_MOUSE_LL, mouse_proc, instance, 0);
    if (mouse == nullptr) {
      // Read before unhooking, since that call may overwrite the thread's last error.
      const auto error = GetLastError();
      UnhookWindowsHookEx(keyboard);
      return std::unexpected(ListenError{"mouse hook", error});
    }
    t_callback = &on_event;
    t_displays = &displays_changed;
    WNDCLASSW wc{};
    wc.lpfnWndProc = watcher_proc;
    wc.hInstance = instance;
    wc.lpszClassName = L"QuorvantelDisplayWatch";
    RegisterClassW(&wc);
    // An ordinary top-level window that is never shown, because message-only windows do not
    // receive the WM_DISPLAYCHANGE broadcast. If creation fails the hooks still work, but display
    // changes go unnoticed.
    HWND watcher = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    // Hook calls are delivered while this thread waits here. WM_QUIT makes GetMessageW return 0
    // and an error returns -1, so either one ends the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (watcher != nullptr) DestroyWindow(watcher);
    UnhookWindowsHookEx(mouse);
    UnhookWindowsHookEx(keyboard);
    // The pointers refer to the caller's arguments, so they must not outlive this call.
    t_callback = nullptr;
    t_displays = nullptr;
    return {};
  }

 private:
  std::mutex mutex_;
  bool stopping_ = false;
  DWORD thread_id_ = 0;
};

}  // namespace

std::unique_ptr<Listener> make_platform_listener() { return std::make_unique<LowLevelListener>(); }

}  // namespace quorvantel::modules::activation::hooks
