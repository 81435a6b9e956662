// The dock's own thread on Windows: OLE, the drag sentinel and the dock window all live on
// `quorvantel-dock`, served by its message loop. Until the dock window is built, a hidden 1 x 1
// `QuorvantelDock` window answers the five dock messages the way the stand-in does.

#include <windows.h>
#include <ole2.h>

#include <future>

#include "log/log.hpp"
#include "modules/activation/drag_sentinel/drag_sentinel.hpp"
#include "modules/native_dock/native_dock.hpp"
#include "platform/thread.hpp"

namespace quorvantel::modules::native_dock {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::modules::native_dock";
constexpr wchar_t kClassName[] = L"QuorvantelDock";

class PostingPort final : public DockPort {
 public:
  explicit PostingPort(HWND window) : window_(window) {}
  void post(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) override {
    PostMessageW(window_, message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam));
  }

 private:
  HWND window_;
};

// What the window keeps (GWLP_USERDATA), handed over at creation.
struct FrameState {
  std::shared_ptr<std::atomic<bool>> shown;
};

LRESULT CALLBACK dock_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return 0;
  }
  auto* state = reinterpret_cast<FrameState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (state == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_DESTROY:
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      delete state;
      PostQuitMessage(0);
      return 0;
    case WM_DOCK_SHOW:
    case WM_DOCK_HIDE:
    case WM_DOCK_REFRESH:
    case WM_DOCK_PREFS_CHANGED:
    case WM_DOCK_QUICK_PREVIEW:
      try {
        // Sign-extended as the window procedure sees it: a negative countdown stays negative.
        answer_as_stand_in(message, wparam, static_cast<std::int64_t>(lparam), *state->shown);
        if (message == WM_DOCK_PREFS_CHANGED) activation::drag_sentinel::reposition();
      } catch (...) {
        // Nothing may leave a window procedure.
      }
      return 0;
    default: return DefWindowProcW(window, message, wparam, lparam);
  }
}

HWND create_dock_window(FrameState* state) {
  const HINSTANCE module = GetModuleHandleW(nullptr);
  if (module == nullptr) return nullptr;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_DBLCLKS;
  window_class.lpfnWndProc = dock_wnd_proc;
  window_class.hInstance = module;
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);
  return CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, L"",
                         WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, module, state);
}

void dock_thread_main(shell::WeakApp weak_app, std::shared_ptr<state::SharedPreferences> preferences,
                      std::shared_ptr<std::atomic<bool>> shown, std::promise<HWND>& handed_back) {
  const HRESULT ole = OleInitialize(nullptr);  // a failure leaves drops off; nothing else needs it
  // The application is held only for the sentinel's start: this thread outlives every window.
  if (auto app = weak_app.lock()) activation::drag_sentinel::create(preferences, std::move(*app));
  auto* state = new FrameState{std::move(shown)};
  const HWND window = create_dock_window(state);
  if (window == nullptr) {
    delete state;
    log::warn(kTarget, "dock: the dock window could not be created: {}", GetLastError());
    handed_back.set_value(nullptr);
    if (SUCCEEDED(ole)) OleUninitialize();
    return;
  }
  handed_back.set_value(window);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (SUCCEEDED(ole)) OleUninitialize();
}

}  // namespace

std::optional<NativeDockHandle> start_native_dock(shell::App app, std::shared_ptr<stash::StashManager>,
                                                  std::shared_ptr<state::SharedPreferences> preferences) {
  NativeDockHandle handle;
  auto handed_back = std::make_shared<std::promise<HWND>>();
  auto window = handed_back->get_future();
  auto thread = platform::try_spawn_named("quorvantel-dock", [weak = app.downgrade(), preferences, shown = handle.shown,
                                                               handed_back] {
    dock_thread_main(weak, preferences, shown, *handed_back);
  });
  if (!thread) return std::nullopt;
  thread->detach();  // the dock lives as long as the process
  // A thread that ended without handing anything back breaks the promise: no dock.
  HWND hwnd = nullptr;
  try {
    hwnd = window.get();
  } catch (const std::future_error&) {
    return std::nullopt;
  }
  if (hwnd == nullptr) return std::nullopt;
  handle.hwnd = reinterpret_cast<std::uintptr_t>(hwnd);
  handle.port = std::make_shared<PostingPort>(hwnd);
  log::info(kTarget, "dock: the dock window is not built yet; show and hide requests are logged");
  return handle;
}

}  // namespace quorvantel::modules::native_dock
