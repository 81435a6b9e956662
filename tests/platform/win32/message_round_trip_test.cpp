// Worker threads hand their results to the dock's window by posting messages to it. This
// checks that round trip on a real top-level window; under wine it needs a display.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr UINT kPing = WM_APP + 1;
constexpr UINT_PTR kGuardTimer = 1;
constexpr UINT kGuardMilliseconds = 20'000;
constexpr wchar_t kClassName[] = L"QuorvantelRoundTripTest";

// Filled in by window_procedure and read by the test after the message loop; both run on the
// test's thread, so no lock is needed.
struct Received {
  bool ping = false;
  WPARAM value = 0;
  DWORD sender = 0;
  bool timed_out = false;
};

// The user data is still zero while CreateWindowExW sends its first messages, so received may be
// touched only in the two cases that occur after the pointer is set.
LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* received = reinterpret_cast<Received*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case kPing:
      received->ping = true;
      received->value = wparam;
      received->sender = static_cast<DWORD>(lparam);
      // Makes GetMessageW return 0, which ends the test's loop.
      PostQuitMessage(0);
      return 0;
    case WM_TIMER:
      if (wparam == kGuardTimer) {
        received->timed_out = true;
        PostQuitMessage(0);
      }
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

TEST(Win32Window, ReceivesAMessagePostedFromAnotherThread) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = kClassName;
  ASSERT_NE(RegisterClassExW(&window_class), 0) << GetLastError();

  HWND window = CreateWindowExW(0, kClassName, L"round trip", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                240, 120, nullptr, nullptr, instance, nullptr);
  ASSERT_NE(window, nullptr) << GetLastError();
  Received received;
  // Has to come before the timer and the worker start, since their messages are handled through
  // this pointer.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&received));
  ShowWindow(window, SW_SHOWNOACTIVATE);
  // A lost message must fail the test, not hang it.
  ASSERT_NE(SetTimer(window, kGuardTimer, kGuardMilliseconds, nullptr), 0u);

  bool posted = false;
  std::thread worker([&] {
    // Posting only queues the message and doesn't wait for it to be handled. The worker's thread
    // id travels in lparam, so the end of the test can tell that the sender was another thread.
    posted = PostMessageW(window, kPing, 42, static_cast<LPARAM>(GetCurrentThreadId())) != 0;
  });
  MSG message;
  // Stops on 0 for WM_QUIT and also on -1 for an error.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // After the join, posted can be read without synchronisation.
  worker.join();
  KillTimer(window, kGuardTimer);
  // The window goes first, as a class can't be unregistered while a window of it exists.
  DestroyWindow(window);
  UnregisterClassW(kClassName, instance);

  EXPECT_TRUE(posted);
  EXPECT_FALSE(received.timed_out);
  EXPECT_TRUE(received.ping);
  EXPECT_EQ(received.value, 42u);
  EXPECT_NE(received.sender, GetCurrentThreadId());
}

}  // namespace
