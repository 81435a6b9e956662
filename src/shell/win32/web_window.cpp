/*
 * A top-level window that hosts a web view: it is created from WindowProps, kept in step with them
 * through style bits, and reports to its owner through callbacks. create() registers the window
 * class once, sizes the window for its monitor and hands the object to the window procedure, which
 * sends each later message to handle(). Deferred work comes back through the same procedure, as
 * posted tasks or as a single timer. Click-through and veiling share the layered style, so each of
 * the two setters allows for the other. Sizes in the props are logical client pixels, while
 * positions and the sizes given to the system are physical.
 */
#include "shell/win32/web_window.hpp"

#include <shellscalingapi.h>
#include <windowsx.h>

#include <cmath>
#include <utility>

#include "log/log.hpp"
#include "shell/win32/edge_sizing.hpp"
#include "platform/win32/wide.hpp"

namespace quorvantel::shell::win32 {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::shell::win32";
constexpr wchar_t kClassName[] = L"QuorvantelWebWindow";
constexpr UINT kTaskMessage = WM_APP + 0x200;
constexpr UINT_PTR kLaterTimer = 1;
// Mouse input falls through to what lies beneath only with both bits together, so they are set and
// cleared as a pair.
constexpr DWORD kClickThrough = WS_EX_LAYERED | WS_EX_TRANSPARENT;

// Serves before a window exists, when GetDpiForWindow has nothing to ask. A null monitor or a
// failed query gives 96, which is scale 1.
UINT monitor_dpi(HMONITOR monitor) {
  UINT x = 0, y = 0;
  if (monitor != nullptr && SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) && x > 0) return x;
  return USER_DEFAULT_SCREEN_DPI;
}

// Rounds to the nearest pixel, halves away from zero: 800 at 144 dpi gives 1200, and 101 gives
// 151.5, so 152.
int scaled(double logical, UINT dpi) { return static_cast<int>(std::lround(logical * dpi / USER_DEFAULT_SCREEN_DPI)); }

// The outer size of a window whose client area is `size` logical pixels.
SIZE outer_size(LogicalSize size, UINT dpi, DWORD style, DWORD ex_style) {
  RECT r{0, 0, scaled(size.width, dpi), scaled(size.height, dpi)};
  if (sizes_without_frame(style)) return SIZE{r.right, r.bottom};  // its client area is the whole window
  // The call without a dpi is the fallback; it leaves the client size scaled and only the frame
  // may be off.
  if (!AdjustWindowRectExForDpi(&r, style, FALSE, ex_style, dpi)) AdjustWindowRectEx(&r, style, FALSE, ex_style);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// The object travels in the creation parameter and is stored at WM_NCCREATE. Messages before that,
// and those after the destructor has cleared the slot, find null and get default handling.
LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<WebWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);
  // An exception must not unwind through the system's frames that called this procedure, so it
  // ends here and the message counts as handled.
  try {
    return self->handle(hwnd, msg, wp, lp);
  } catch (...) {
    log::error(kTarget, "shell: a web window's message handler threw");
    return 0;
  }
}

// Runs once per process and remembers the outcome, a failure included. A class that already exists
// counts as registered.
bool register_class() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    // No background brush: the web view paints the whole client area, transparent or not.
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

// Takes ownership of the function boxed by post(), so it is freed even when the task throws.
void run_task(LPARAM lp) {
  std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lp));
  if (task && *task) (*task)();
}

}  // namespace

WindowStyles window_styles(const WindowProps& p) {
  WindowStyles s;
  s.style = WS_POPUP | WS_CLIPCHILDREN;
  if (p.decorations) s.style |= WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | (p.resizable ? WS_MAXIMIZEBOX : 0);
  else if (!p.skip_taskbar) s.style |= WS_SYSMENU | WS_MINIMIZEBOX;  // minimised and restored from its taskbar button
  if (p.resizable) s.style |= WS_THICKFRAME;
  // A tool window gets no taskbar button, while WS_EX_APPWINDOW asks for one.
  s.ex_style = p.skip_taskbar ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
  if (p.always_on_top) s.ex_style |= WS_EX_TOPMOST;
  if (p.ignore_cursor_events) s.ex_style |= kClickThrough;
  return s;
}

WebWindow::WebWindow(const WindowProps& p, WebWindowEvents events)
    : events_(std::move(events)),
      min_size_(p.min_inner_size),
      skip_taskbar_(p.skip_taskbar),
      resizable_(p.resizable),
      decorated_(p.decorations) {}

Result<std::unique_ptr<WebWindow>> WebWindow::create(const WindowProps& p, WebWindowEvents events) {
  if (!register_class()) return failure("the web window class could not be registered");
  std::unique_ptr<WebWindow> window(new WebWindow(p, std::move(events)));
  const auto styles = window_styles(p);

  POINT anchor{0, 0};
  if (p.position) anchor = {p.position->x, p.position->y};
  // A position off every monitor still resolves to the nearest one, so the size is scaled by a
  // real dpi.
  HMONITOR monitor = MonitorFromPoint(anchor, p.position ? MONITOR_DEFAULTTONEAREST : MONITOR_DEFAULTTOPRIMARY);
  const UINT dpi = monitor_dpi(monitor);
  const SIZE size = outer_size(p.inner_size, dpi, styles.style, styles.ex_style);
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  if (p.position) {
    x = p.position->x;
    y = p.position->y;
  } else if (p.center) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
      const RECT& work = info.rcWork;
      // Centres in the work area, which leaves out the taskbar: a 1200x900 window in a 1920x1040
      // area at the origin goes to 360, 70.
      x = work.left + (work.right - work.left - size.cx) / 2;
      y = work.top + (work.bottom - work.top - size.cy) / 2;
    }
  }
  const std::wstring title = platform::win32::widen(p.title);
  // Messages arrive during this call, before hwnd_ is set, which is why handle() works on the
  // handle it is given. The style lacks WS_VISIBLE, so the window starts hidden.
  HWND hwnd = CreateWindowExW(styles.ex_style, kClassName, title.c_str(), styles.style, x, y, size.cx, size.cy, nullptr,
                              nullptr, GetModuleHandleW(nullptr), window.get());
  if (hwnd == nullptr) return failure("the window " + p.label + " could not be created (" + std::to_string(GetLastError()) + ")");
  window->hwnd_ = hwnd;
  // A layered window shows nothing until it has its attributes.
  if (p.ignore_cursor_events) SetLayeredWindowAttributes(hwnd, 0, 255, LWA_ALPHA);
  return window;
}

WebWindow::~WebWindow() {
  if (hwnd_ == nullptr) return;
  // Both links are cut before DestroyWindow, so the messages it sends cannot reach an object that
  // is being destroyed.
  HWND hwnd = std::exchange(hwnd_, nullptr);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  DestroyWindow(hwnd);
  // Tasks still queued for the window die with it.
  MSG msg;
  while (PeekMessageW(&msg, hwnd, kTaskMessage, kTaskMessage, PM_REMOVE)) {
    delete reinterpret_cast<std::function<void()>*>(msg.lParam);
  }
}

double WebWindow::scale() const {
  const UINT dpi = hwnd_ != nullptr ? GetDpiForWindow(hwnd_) : 0;
  return dpi > 0 ? static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI : 1.0;
}

RECT WebWindow::client_rect() const {
  RECT r{};
  GetClientRect(hwnd_, &r);
  return r;
}

RECT WebWindow::content_rect() const {
  RECT r = client_rect();
  if (!sizes_without_frame(static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE))) || IsZoomed(hwnd_)) return r;
  // The web view takes the input over its area, so it leaves the sizing band to the window.
  const int band = sizing_band(GetDpiForWindow(hwnd_));
  InflateRect(&r, -band, -band);
  // A window narrower than two bands would turn inside out: with a band of 8 and a width of 10,
  // left is 8 and right 2, so right becomes 8 and the width 0.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

void WebWindow::show(bool activate) {
  ShowWindow(hwnd_, activate ? SW_SHOW : SW_SHOWNOACTIVATE);
  if (activate) SetForegroundWindow(hwnd_);
}

void WebWindow::hide() { ShowWindow(hwnd_, SW_HIDE); }

void WebWindow::focus() {
  // Tested first because a minimised window still counts as visible, so the second test would pass
  // it over.
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
  else if (!IsWindowVisible(hwnd_)) ShowWindow(hwnd_, SW_SHOW);
  BringWindowToTop(hwnd_);
  SetForegroundWindow(hwnd_);
}

void WebWindow::minimize() { ShowWindow(hwnd_, SW_MINIMIZE); }

void WebWindow::unminimize() {
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
}

void WebWindow::set_position(PhysicalPosition position) {
  SetWindowPos(hwnd_, nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WebWindow::set_ignore_cursor_events(bool ignore) {
  const auto ex = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
  DWORD next = ignore ? (ex | kClickThrough) : (ex & ~kClickThrough);
  // Turning click-through off under a veil drops only WS_EX_TRANSPARENT; losing the layered bit as
  // well would make the window appear early.
  if (veiled_) next |= WS_EX_LAYERED;  // still out of sight
  if (next == ex) return;
  SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, static_cast<LONG_PTR>(next));
  if (ignore) SetLayeredWindowAttributes(hwnd_, 0, veiled_ ? 0 : 255, LWA_ALPHA);
  // Moves and resizes nothing; SWP_FRAMECHANGED makes the system take up the changed styles.
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void WebWindow::start_dragging() {
  HWND hwnd = hwnd_;
  // Posted so that the caller returns first, as the send below lasts until the drag ends. The task
  // holds the handle, not the object.
  post([hwnd] {
    // The move loop of the system, as if the press had been on a title bar.
    ReleaseCapture();
    SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
  });
}

void WebWindow::set_off_taskbar(bool off) {
  if (skip_taskbar_) return;  // a tool window already
  const auto ex = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
  // The two bits are swapped together, since WS_EX_APPWINDOW left in place would still ask for a
  // button.
  const DWORD next = off ? ((ex & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW) : ((ex & ~WS_EX_TOOLWINDOW) | WS_EX_APPWINDOW);
  if (next == ex) return;
  SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, static_cast<LONG_PTR>(next));
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// A veiled window has alpha 0: shown as far as the system knows, yet unseen. The flag lets
// set_ignore_cursor_events keep that alpha.
void WebWindow::set_veiled(bool veiled) {
  veiled_ = veiled;
  const auto ex = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
  if (veiled) {
    // The layered bit has to come first, because the alpha can only be set on a layered window.
    if ((ex & WS_EX_LAYERED) == 0) SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, static_cast<LONG_PTR>(ex | WS_EX_LAYERED));
    SetLayeredWindowAttributes(hwnd_, 0, 0, LWA_ALPHA);
    return;
  }
  // Opacity returns before the style is looked at, since a click-through window stays layered and
  // would otherwise remain at alpha 0.
  SetLayeredWindowAttributes(hwnd_, 0, 255, LWA_ALPHA);
  // Click-through keeps the layered style it needs; any other window is plain again.
  if ((ex & WS_EX_TRANSPARENT) == 0 && (ex & WS_EX_LAYERED) != 0)
    SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, static_cast<LONG_PTR>(ex & ~WS_EX_LAYERED));
}

// There is one slot and one timer: a second call replaces the waiting task and restarts the wait.
void WebWindow::later(UINT ms, std::function<void()> task) {
  later_ = std::move(task);
  SetTimer(hwnd_, kLaterTimer, ms, nullptr);
}

void WebWindow::cancel_later() {
  KillTimer(hwnd_, kLaterTimer);
  later_ = nullptr;
}

// The message owns the boxed task once it is queued, and run_task frees it; if posting fails, it
// is freed here and never runs.
void WebWindow::post(std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  if (!PostMessageW(hwnd_, kTaskMessage, 0, reinterpret_cast<LPARAM>(boxed))) delete boxed;
}

LRESULT WebWindow::handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kTaskMessage:
      run_task(lp);
      return 0;
    case WM_TIMER:
      if (wp != kLaterTimer) break;
      // System timers repeat, so this one is stopped at its first tick. The slot is emptied before
      // the task runs, which lets the task call later() again.
      KillTimer(hwnd, kLaterTimer);
      if (auto task = std::exchange(later_, nullptr)) task();
      return 0;
    case WM_CLOSE:
      // The shell decides; it closes or hides through the backend.
      if (events_.close_requested) events_.close_requested();
      // Default handling would destroy the window, so the message stops here even without a
      // callback.
      return 0;
    case WM_ACTIVATE:
      // The high word tells whether the window is minimised, so only the low word is compared.
      if (events_.focus_changed) events_.focus_changed(LOWORD(wp) != WA_INACTIVE);
      break;
    case WM_SIZE:
      if (events_.resized) events_.resized();
      break;
    case WM_MOVE:
      if (events_.moved) events_.moved();
      break;
    case WM_ERASEBKGND:
      // Reports the background as erased, in keeping with a class that has no brush.
      return 1;
    case WM_NCCALCSIZE:
      if (sizes_without_frame(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)))) {
        // The first rectangle serves both forms of the message; 0 keeps the old client area's
        // bits where the system finds them.
        auto* r = reinterpret_cast<RECT*>(lp);
        *r = frameless_client(hwnd, *r);
        return 0;
      }
      break;
    case WM_NCHITTEST:
      if (sizes_without_frame(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)))) {
        // A maximised window has no edges to pull.
        if (IsZoomed(hwnd)) return HTCLIENT;
        RECT outer{};
        GetWindowRect(hwnd, &outer);
        // The coordinates are signed: on a monitor left of the primary one x may be -10, which
        // LOWORD would turn into 65526. The band matches the inset in content_rect(), so the strip
        // left free by the web view is the one that resizes.
        return edge_hit(outer, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, sizing_band(GetDpiForWindow(hwnd)));
      }
      break;
    case WM_GETMINMAXINFO:
      if (min_size_) {
        const UINT dpi = GetDpiForWindow(hwnd);
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
        const auto ex = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
        // Worked out anew at each request from the current dpi and styles, so it holds after a
        // move to another monitor. Without a frame, a 400x300 minimum at 120 dpi becomes 500x375.
        const SIZE min = outer_size(*min_size_, dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI, style, ex);
        auto* info = reinterpret_cast<MINMAXINFO*>(lp);
        info->ptMinTrackSize = POINT{min.cx, min.cy};
        return 0;
      }
      break;
    case WM_DPICHANGED: {
      // The system proposes a rectangle already scaled for the new dpi; taking it keeps the
      // logical size, and a change in size reaches the owner through WM_SIZE.
      const auto* suggested = reinterpret_cast<const RECT*>(lp);
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace quorvantel::shell::win32
