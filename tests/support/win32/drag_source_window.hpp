#pragma once
// What the OLE drag tests under wine share: a window of the dragging thread under the press.

#include <windows.h>

namespace quorvantel::testing {

// The drag's source: a window of the test thread under the press, as a file manager's list
// is. The press must reach this thread's queue: the drag loop reads the button from the
// thread's own key state, so a press delivered elsewhere ends the drag at its first turn.
class SourceWindow {
 public:
  SourceWindow(int x, int y) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"QuorvantelTestDragSource";
    RegisterClassW(&window_class);
    window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, window_class.lpszClassName, L"", WS_POPUP | WS_VISIBLE,
                              x - 50, y - 50, 100, 100, nullptr, nullptr, window_class.hInstance, nullptr);
  }
  ~SourceWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  HWND get() const { return window_; }

  // Pumps this thread's messages until a left press reaches the window.
  bool wait_for_press() const {
    for (int waited = 0; waited < 5000; waited += 10) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        const bool press = msg.message == WM_LBUTTONDOWN && msg.hwnd == window_;
        DispatchMessageW(&msg);
        if (press) return true;
      }
      Sleep(10);
    }
    return false;
  }

 private:
  HWND window_ = nullptr;
};

}  // namespace quorvantel::testing
