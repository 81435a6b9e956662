// The dock on Windows: `quorvantel-dock` owns OLE, the drag sentinel and the layered
// `QuorvantelDock` window, served by its message loop. The window procedure only turns
// messages into the portable handlers' calls; nothing thrown leaves it.

#include <windows.h>
#include <ole2.h>
#include <windowsx.h>

#include <array>
#include <cwchar>
#include <expected>
#include <future>
#include <string>
#include <utility>

#include "log/log.hpp"
#include "modules/native_dock/dock_runtime.hpp"
#include "modules/native_dock/windows/back_buffer.hpp"
#include "modules/native_dock/windows/drag_out.hpp"
#include "modules/native_dock/windows/drop_target.hpp"
#include "platform/thread.hpp"

namespace quorvantel::modules::native_dock {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::modules::native_dock";
constexpr wchar_t kClassName[] = L"QuorvantelDock";
// Private to this window: a task of run_on_dock (lParam), and the end of the window.
constexpr UINT WM_DOCK_RUN = kWmApp + 0x40;
constexpr UINT WM_DOCK_STOP = kWmApp + 0x41;
constexpr std::array<UINT_PTR, 3> kTimers{FRAME_TIMER, TOOLTIP_TIMER, AUTOHIDE_TIMER};

using Task = std::function<void(DockWindow&, DockWindowEvents&)>;

// One object plays both parts: the RunningDock that start_dock_window returns and the DockWindow
// given to the handlers that make builds. It must be owned by a shared_ptr before start is called,
// because the dock thread takes its own reference through shared_from_this.
class WinDock final : public RunningDock, public DockWindow, public std::enable_shared_from_this<WinDock> {
 public:
  std::expected<void, std::string> start(MakeDockEvents make);

  // RunningDock
  std::uintptr_t handle() const override { return reinterpret_cast<std::uintptr_t>(hwnd_); }
  // Queues the message and returns without waiting. Only numbers from kWmApp + 1 to kWmApp + 0x3F
  // reach the handlers' on_message this way.
  void post(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) override {
    PostMessageW(hwnd_, message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam));
  }
  // SendMessageW returns only after the window procedure has dealt with the message, so the
  // pointer to this parameter stays valid while the task runs. If the handlers are already gone,
  // the task is dropped without being run.
  void run_on_dock(Task task) override { SendMessageW(hwnd_, WM_DOCK_RUN, 0, reinterpret_cast<LPARAM>(&task)); }
  // The first call destroys the window and waits for the dock thread to finish; a later call
  // returns at once, even if that wait is still going on. It must come from another thread: on the
  // dock thread it would wait for the very loop it is blocking.
  void stop() override {
    if (stopped_.exchange(true) || hwnd_ == nullptr) return;
    SendMessageW(hwnd_, WM_DOCK_STOP, 0, 0);
    ended_.wait();
  }

  // DockWindow
  ScreenSize primary_screen_size() override {
    return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  bool modifier_held(ModifierKey key) override {
    // The top bit of the result says that the key is down at this moment; the other bits are
    // ignored.
    auto held = [](int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; };
    switch (key) {
      case ModifierKey::shift: return held(VK_SHIFT);
      case ModifierKey::control: return held(VK_CONTROL);
      case ModifierKey::alt: return held(VK_MENU);
      // Shift, Control and Alt have one key code for both sides, but the left and right Windows
      // keys must be asked for separately.
      case ModifierKey::super: return held(VK_LWIN) || held(VK_RWIN);
    }
    return false;
  }
  void present(const render::Pixmap& canvas, std::int32_t x, std::int32_t y) override {
    // When the copy fails the window simply keeps the picture it last showed.
    if (!back_.copy_from(canvas)) return;
    POINT to{x, y};
    SIZE size{static_cast<LONG>(back_.width()), static_cast<LONG>(back_.height())};
    POINT from{0, 0};
    // The constant alpha of 255 leaves each pixel's own alpha in charge, and AC_SRC_ALPHA expects
    // colours already multiplied by it.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // Position, size and picture change in one call: a 300 by 80 canvas at (500, 0) also moves and
    // resizes the window to exactly that rectangle.
    UpdateLayeredWindow(hwnd_, nullptr, &to, &size, back_.dc(), &from, 0, &blend, ULW_ALPHA);
  }
  bool visible() override { return IsWindowVisible(hwnd_) != FALSE; }
  void show_no_activate() override { ShowWindow(hwnd_, SW_SHOWNA); }
  void hide() override { ShowWindow(hwnd_, SW_HIDE); }
  void set_timer(std::uint32_t id, std::chrono::milliseconds period) override {
    // Setting an id that is already running replaces that timer, so its period starts over.
    SetTimer(hwnd_, id, static_cast<UINT>(period.count()), nullptr);
  }
  void kill_timer(std::uint32_t id) override { KillTimer(hwnd_, id); }
  Instant now() override { return DockClock::now(); }
  void set_input_region(std::span<const Rect>) override {}  // WM_NCHITTEST asks the handlers
  void track_leave() override {
    // A tracking request is used up by the one WM_MOUSELEAVE it produces and has to be made again
    // for the next.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd_, 0};
    TrackMouseEvent(&track);
  }
  std::optional<ScreenPoint> cursor_position() override {
    POINT p{};
    if (!GetCursorPos(&p)) return std::nullopt;
    return ScreenPoint{p.x, p.y};
  }
  std::optional<ScreenRect> window_rect() override {
    RECT r{};
    if (!GetWindowRect(hwnd_, &r)) return std::nullopt;
    return ScreenRect{r.left, r.top, r.right, r.bottom};
  }
  // OLE's modal loop runs here, on the dock thread, until the drop or the cancel.
  void begin_drag(std::vector<std::filesystem::path> paths) override {
    // While this is set the drop target refuses drags, and WM_DESTROY leaves the handlers alive
    // because this call is still on their stack.
    dragging_ = true;
    const DragOutcome outcome = win32::run_file_drag(paths);
    dragging_ = false;
    if (events_) events_->on_drag_finished(outcome);
  }
  bool reports_theme_changes() const override { return true; }

  LRESULT on_window_message(UINT message, WPARAM wparam, LPARAM lparam);

 private:
  using HandBack = std::promise<std::expected<HWND, std::string>>;
  void thread_main(MakeDockEvents make, HandBack& handed_back);
  bool create_window();

  HWND hwnd_ = nullptr;
  std::atomic<bool> stopped_{false};
  // Becomes ready after thread_main has returned and the thread has given up its reference to the
  // dock.
  std::shared_future<void> ended_;
  // Dock thread only.
  std::unique_ptr<DockWindowEvents> events_;
  win32::BackBuffer back_;
  bool dragging_ = false;
  // True only after RegisterDragDrop succeeded, so WM_DESTROY revokes nothing that was never
  // registered.
  bool drops_registered_ = false;
};

// The dock's pointer arrives with WM_NCCREATE, as the last argument of CreateWindowExW, and is
// kept in the window's user data. Messages that come before it, or after WM_DESTROY has cleared
// it, find null and get the default handling.
LRESULT CALLBACK dock_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcW(window, message, wparam, lparam);
  }
  auto* dock = reinterpret_cast<WinDock*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (dock == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  // An exception must not unwind through the system code that called this procedure, so it ends
  // here as a log entry and the message is answered with 0.
  try {
    return dock->on_window_message(message, wparam, lparam);
  } catch (const std::exception& e) {
    log::error(kTarget, "dock: a window message failed: {}", e.what());
  } catch (...) {
    log::error(kTarget, "dock: a window message failed");
  }
  return 0;
}

LRESULT WinDock::on_window_message(UINT message, WPARAM wparam, LPARAM lparam) {
  // The macros sign-extend each half, which matters on monitors left of or above the primary one:
  // a low word of 0xFFF6 reads as -10, not 65526.
  const auto x = static_cast<std::int32_t>(GET_X_LPARAM(lparam)), y = static_cast<std::int32_t>(GET_Y_LPARAM(lparam));
  switch (message) {
    case WM_DOCK_RUN:
      if (events_) (*reinterpret_cast<Task*>(lparam))(*this, *events_);
      return 0;
    // A window can be destroyed only by the thread that created it, which is why stop sends a
    // message instead of calling this itself.
    case WM_DOCK_STOP: DestroyWindow(hwnd_); return 0;
    case WM_DESTROY:
      if (std::exchange(drops_registered_, false)) RevokeDragDrop(hwnd_);
      for (const auto id : kTimers) KillTimer(hwnd_, id);
      // A drag loop below us on this stack still runs inside the handlers: they go once it
      // has returned (the quit ends it).
      if (!dragging_) events_.reset();
      // Later messages, such as WM_NCDESTROY, then no longer reach the dock.
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      PostQuitMessage(0);
      return 0;
    default: break;
  }
  // The handlers are missing while make is still building them and after they have been dropped;
  // the window then behaves as a plain one.
  if (!events_) return DefWindowProcW(hwnd_, message, wparam, lparam);
  switch (message) {
    case WM_SETTINGCHANGE:
      // The parameter may be null and names the setting that changed; only the colour set concerns
      // the handlers.
      if (lparam != 0 && std::wcscmp(reinterpret_cast<const wchar_t*>(lparam), L"ImmersiveColorSet") == 0)
        events_->on_theme_changed();
      return 0;
    // The window class names no cursor, so the arrow is set here, and TRUE stops further
    // processing.
    case WM_SETCURSOR: SetCursor(LoadCursorW(nullptr, IDC_ARROW)); return TRUE;
    case WM_NCHITTEST: {
      // This message carries screen coordinates, unlike the mouse messages below. With the
      // window's corner at (500, 0), the point (520, 30) becomes (20, 30).
      POINT p{x, y};
      ScreenToClient(hwnd_, &p);
      return events_->hit_test(static_cast<float>(p.x), static_cast<float>(p.y)) ? HTCLIENT : HTTRANSPARENT;
    }
    case WM_TIMER:
      if (wparam == FRAME_TIMER || wparam == TOOLTIP_TIMER || wparam == AUTOHIDE_TIMER)
        events_->on_timer(static_cast<std::uint32_t>(wparam));
      return 0;
    case WM_MOUSEMOVE: events_->on_mouse_move(x, y); return 0;
    case WM_LBUTTONDOWN: events_->on_left_down(x, y); return 0;
    case WM_LBUTTONUP: events_->on_left_up(x, y); return 0;
    case WM_LBUTTONDBLCLK: events_->on_left_double_click(x, y); return 0;
    case WM_RBUTTONDOWN: events_->on_right_down(x, y); return 0;
    case WM_MOUSELEAVE: events_->on_mouse_leave(); return 0;
    default: break;
  }
  if (message > kWmApp && message < WM_DOCK_RUN) {
    // Sign-extended: a negative countdown stays negative.
    events_->on_message(message, wparam, static_cast<std::int64_t>(lparam));
    return 0;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

bool WinDock::create_window() {
  const HINSTANCE module = GetModuleHandleW(nullptr);
  if (module == nullptr) return false;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  // Without this style Windows would never send WM_LBUTTONDBLCLK.
  window_class.style = CS_DBLCLKS;
  window_class.lpfnWndProc = dock_wnd_proc;
  window_class.hInstance = module;
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);  // a second dock of the process finds it registered
  // The window starts hidden at 1 by 1 pixel, and present gives it its real size. The extended
  // styles keep clicks from activating it and keep it out of the taskbar.
  hwnd_ = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, L"",
                          WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, module, this);
  return hwnd_ != nullptr;
}

// Runs the dock thread from OLE setup to teardown. Each path that returns sets handed_back once,
// and the handle is handed over only when the handlers and the drop target are in place, so start
// never returns a half-built dock.
void WinDock::thread_main(MakeDockEvents make, HandBack& handed_back) {
  const HRESULT ole = OleInitialize(nullptr);  // a failure leaves drops off; nothing else needs it
  if (!create_window()) {
    handed_back.set_value(std::unexpected("the window could not be created (error " + std::to_string(GetLastError()) + ")"));
    // Only a successful OleInitialize may be balanced by OleUninitialize.
    if (SUCCEEDED(ole)) OleUninitialize();
    return;
  }
  try {
    events_ = make(*this);
  } catch (const std::exception& e) {
    log::error(kTarget, "dock: the dock could not be built: {}", e.what());
  }
  if (!events_) {
    DestroyWindow(hwnd_);
    handed_back.set_value(std::unexpected("the dock could not be built"));
    if (SUCCEEDED(ole)) OleUninitialize();
    return;
  }
  // The callbacks hold a plain this, which stays valid because the thread's own reference to the
  // dock outlasts the Release below.
  IDropTarget* target = win32::create_dock_drop_target(
      {.accepting = [this] { return !dragging_; },
       .dropped = [this](std::vector<std::filesystem::path> paths) {
         if (events_) events_->on_files_dropped(std::move(paths));
       }});
  drops_registered_ = SUCCEEDED(RegisterDragDrop(hwnd_, target));  // a failure: the dock takes no drops
  handed_back.set_value(hwnd_);
  MSG message;
  // GetMessageW gives 0 for the quit message and -1 for an error; either one ends the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // Handlers that WM_DESTROY kept because of a running drag go here, on their own thread and
  // before OLE is shut down.
  events_.reset();
  // Gives up the creator's reference; the one OLE took at registration ended with RevokeDragDrop.
  target->Release();
  if (SUCCEEDED(ole)) OleUninitialize();
}

std::expected<void, std::string> WinDock::start(MakeDockEvents make) {
  auto handed_back = std::make_shared<HandBack>();
  auto window = handed_back->get_future();
  auto ended = std::make_shared<std::promise<void>>();
  ended_ = ended->get_future().share();
  // The thread keeps the dock alive while its window runs.
  auto thread = platform::try_spawn_detached(
      "quorvantel-dock", [self = shared_from_this(), make = std::move(make), handed_back, ended]() mutable {
        self->thread_main(std::move(make), *handed_back);
        // The reference goes before the signal, so whoever wakes from stop knows that the thread
        // no longer holds the dock.
        self.reset();
        ended->set_value();
      });
  // The dock lives as long as the process.
  if (!thread) return std::unexpected("the dock thread could not start: " + thread.error());
  // hwnd_ is the dock thread's to write; the hand-back orders it before this thread reads it.
  try {
    if (auto handed = window.get(); !handed) return std::unexpected(handed.error());
    return {};
  } catch (const std::future_error&) {
    return std::unexpected("the dock thread ended without a window");
  }
}

}  // namespace

std::expected<std::shared_ptr<RunningDock>, std::string> start_dock_window(MakeDockEvents make) {
  auto dock = std::make_shared<WinDock>();
  if (auto started = dock->start(std::move(make)); !started) return std::unexpected(started.error());
  return dock;
}

}  // namespace quorvantel::modules::native_dock
