#pragma once
// What the OLE drag tests under wine share: a window of the dragging thread under the press,
// a drop target's window on a thread of its own, and the input the drag's threads share.

#include <windows.h>
#include <ole2.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/eventually.hpp"

namespace quorvantel::testing {

// Pointer input as a hand gives it; a move goes to (x, y) in screen pixels.
inline void send_mouse(DWORD flags, int x = 0, int y = 0) {
  const bool move = (flags & MOUSEEVENTF_MOVE) != 0;
  if (move) SetCursorPos(x, y);  // the drag loop reads the cursor
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags | (move ? MOUSEEVENTF_ABSOLUTE : 0);
  if (move) {
    input.mi.dx = MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  }
  SendInput(1, &input, sizeof input);
}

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
    bool pressed = false;
    return eventually([&] { return pressed; }, kPatience, [&] {
      MSG msg;
      if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
      pressed = msg.message == WM_LBUTTONDOWN && msg.hwnd == window_;
      DispatchMessageW(&msg);
      return true;
    });
  }

 private:
  HWND window_ = nullptr;
};

// A window of its own thread (OLE initialised) with `target` registered on it; it holds a
// reference to the target until it is gone.
class DropTargetWindow {
 public:
  DropTargetWindow(RECT at, IDropTarget* target) : target_(target) {
    target_->AddRef();
    std::promise<void> ready;
    thread_ = std::thread([this, at, &ready] {
      OleInitialize(nullptr);
      WNDCLASSW c{};
      c.lpfnWndProc = DefWindowProcW;
      c.hInstance = GetModuleHandleW(nullptr);
      c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      c.lpszClassName = L"QuorvantelTestDropTarget";
      RegisterClassW(&c);
      HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, c.lpszClassName, L"", WS_POPUP | WS_VISIBLE,
                                    at.left, at.top, at.right - at.left, at.bottom - at.top, nullptr, nullptr,
                                    c.hInstance, nullptr);
      RegisterDragDrop(window, target_);
      thread_id_ = GetCurrentThreadId();
      ready.set_value();
      MSG m;
      while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
      RevokeDragDrop(window);
      DestroyWindow(window);
      OleUninitialize();
    });
    ready.get_future().wait();
  }
  ~DropTargetWindow() {
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
    target_->Release();
  }
  DropTargetWindow(const DropTargetWindow&) = delete;
  DropTargetWindow& operator=(const DropTargetWindow&) = delete;
  DWORD thread_id() const { return thread_id_; }

 private:
  IDropTarget* target_;
  DWORD thread_id_ = 0;
  std::thread thread_;
};

// The drag loop runs on the dragging thread. Windows sends a pressed button's pointer input to
// the thread whose window took the press; wine sends it to the foreground thread's capture
// only, so the foreground thread shares the dragging thread's input for the drag, as the
// product's users get on Windows.
class SharedInput {
 public:
  SharedInput(DWORD foreground, DWORD dragging) : from_(foreground), to_(dragging) {
    attached_ = from_ != 0 && from_ != to_ && AttachThreadInput(from_, to_, TRUE) != FALSE;
  }
  ~SharedInput() {
    if (attached_) AttachThreadInput(from_, to_, FALSE);
  }
  SharedInput(const SharedInput&) = delete;
  SharedInput& operator=(const SharedInput&) = delete;

 private:
  DWORD from_, to_;
  bool attached_ = false;
};

}  // namespace quorvantel::testing
