// The Windows backend: the thread's message loop and one hidden top-level window that carries
// the main-thread hand-off, hears the session end and owns the tray icons. (A message-only
// window would be simpler but is never sent WM_QUERYENDSESSION / WM_ENDSESSION, nor the
// broadcast "TaskbarCreated".) Windows are WebView2 windows, made once the loop runs in its
// single-threaded apartment.

#include <windows.h>
#include <shellscalingapi.h>

#include <atomic>
#include <map>
#include <memory>

#include "log/log.hpp"
#include "platform/win32/com.hpp"
#include "shell/backend.hpp"
#include "shell/desktop_backend.hpp"
#include "shell/win32/icons.hpp"
#include "shell/win32/tray.hpp"
#include "shell/win32/web_host.hpp"

namespace quorvantel::shell {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::shell::win32";
constexpr wchar_t kClassName[] = L"QuorvantelShellLoop";
constexpr UINT kStartMessage = WM_APP + 0x100;
constexpr UINT kWakeMessage = WM_APP + 0x101;

class Win32Backend final : public Backend, public DesktopBackend {
 public:
  ~Win32Backend() override { tray_.reset(); }

  void run(BackendHost& host) override {
    // The web views' runtime calls back on this thread: it must be an STA before anything.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com)) log::warn(kTarget, "shell: COM did not start on the main thread: {}", platform::win32::hresult_text(com));
    host_ = &host;
    // Made here, not when the app is built: a window's messages reach only the thread that made
    // it, and the loop may run on another thread than the builder's.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Win32Backend::window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);  // already registered by an earlier backend: fine
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                wc.hInstance, this);
    if (hwnd == nullptr) log::error(kTarget, "shell: the loop window could not be created ({})", GetLastError());
    hwnd_.store(hwnd);
    web_ = std::make_unique<win32::WebHost>(host);
    // Tasks posted before the window existed are drained once setup is done.
    PostMessageW(hwnd, kStartMessage, 0, 0);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    tray_.reset();  // out of the notification area before the process ends
    web_.reset();
    hwnd_.store(nullptr);
    if (hwnd != nullptr) DestroyWindow(hwnd);  // only its own thread may
    host_ = nullptr;
    if (SUCCEEDED(com)) CoUninitialize();
  }

  void quit() override { PostQuitMessage(0); }

  void wake() override {
    if (HWND hwnd = hwnd_.load()) PostMessageW(hwnd, kWakeMessage, 0, 0);
  }

  Result<void> apply(WindowOp op, const WindowProps& props) override {
    if (web_) return web_->apply(op, props);
    log::debug(kTarget, "shell: window {}: {} (recorded, not drawn)", props.label, window_op_name(op));
    return {};
  }

  Result<void> set_window_icon(std::string_view label, const Image& image) override {
    if (HWND window = drawn(label)) return win32::set_window_icon(window, image);
    log::debug(kTarget, "shell: window {}: icon (recorded, not drawn)", label);
    return {};
  }
  Result<void*> native_handle(std::string_view label) override {
    if (HWND window = drawn(label)) return static_cast<void*>(window);
    return failure("window " + std::string(label) + " is not drawn yet");
  }

  Result<void> create_tray(const TrayIconSpec& spec, TrayClicked clicked) override {
    if (!tray_) {
      tray_ = std::make_unique<win32::TrayIcons>(hwnd_.load(), [this](const std::string& tray, const std::string& item) {
        if (auto it = clicked_.find(tray); it != clicked_.end() && it->second) it->second(item);
      });
    }
    auto added = tray_->add(spec);
    if (added) clicked_[spec.id] = std::move(clicked);
    return added;
  }

  Result<void> set_tray_image(std::string_view id, const std::optional<Image>& image) override {
    if (!tray_) return failure("no tray icon " + std::string(id));
    return tray_->set_image(id, image);
  }

  void deliver(std::string_view label, const Event& event) override {
    if (web_) web_->deliver(label, event);
  }

  std::optional<std::vector<Monitor>> monitors() override {
    std::vector<Monitor> list;
    const BOOL listed = EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT r, LPARAM out) -> BOOL {
          reinterpret_cast<std::vector<Monitor>*>(out)->push_back(monitor_of(monitor, *r));
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&list));
    if (!listed) return std::nullopt;
    return list;
  }

  std::optional<Monitor> primary_monitor() override {
    const POINT origin{0, 0};
    HMONITOR monitor = MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
    return monitor_of(monitor, info.rcMonitor);
  }

 private:
  // The native window of a web window, or null before it exists.
  HWND drawn(std::string_view label) const { return web_ ? web_->window_handle(label) : nullptr; }

  // A monitor in physical pixels, scaled by its own DPI.
  static Monitor monitor_of(HMONITOR monitor, const RECT& r) {
    UINT dpi_x = 0, dpi_y = 0;
    const bool known = SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) && dpi_x > 0;
    return Monitor{{r.left, r.top},
                   {static_cast<std::uint32_t>(r.right - r.left), static_cast<std::uint32_t>(r.bottom - r.top)},
                   known ? dpi_x / 96.0 : 1.0};
  }

  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    BackendHost* host = self != nullptr ? self->host_ : nullptr;
    try {
      if (self != nullptr && self->tray_ && self->tray_->handle(msg, wp, lp)) return 0;
      switch (msg) {
        case kStartMessage:
          if (host != nullptr) host->loop_started();
          return 0;
        case kWakeMessage:
          if (host != nullptr) host->drain();
          return 0;
        case WM_QUERYENDSESSION:
          return TRUE;
        case WM_ENDSESSION:
          // The process may be ended as soon as this returns: finish the exit path here.
          if (wp != FALSE && host != nullptr) host->session_ending();
          return 0;
        case WM_CLOSE:
          return 0;  // the loop window lives as long as the backend
        default:
          break;
      }
    } catch (...) {
      log::error(kTarget, "shell: a message handler threw");
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  std::atomic<HWND> hwnd_ = nullptr;
  BackendHost* host_ = nullptr;
  std::unique_ptr<win32::WebHost> web_;
  std::unique_ptr<win32::TrayIcons> tray_;
  std::map<std::string, TrayClicked, std::less<>> clicked_;
};

}  // namespace

std::unique_ptr<Backend> make_default_backend() { return std::make_unique<Win32Backend>(); }

void prepare_web_engine() {}  // the web runtime takes its options when its environment is made

}  // namespace quorvantel::shell
