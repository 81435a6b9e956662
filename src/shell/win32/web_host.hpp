#pragma once
// The Windows web windows: a WebWindow per label holding a WebView2 controller, all from one
// environment whose data lives in %LOCALAPPDATA%\com.quorvantel.desktop\webview2. Pages are
// served from the embedded assets at http://quorvantel.localhost/; the bridge script goes in
// before any page script and talks over the web view's message channel. Without a runtime the
// windows exist but stay empty. Main thread only, in a single-threaded COM apartment.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/backend.hpp"
#include "shell/bridge_protocol.hpp"
#include "shell/win32/web_window.hpp"
#include "shell/win32/webview2/loader.hpp"

namespace quorvantel::shell::win32 {

inline constexpr std::string_view kAppOrigin = "http://quorvantel.localhost";

struct WebHostOptions {
  webview2::RuntimeSearch search;
  // Tells the user something went wrong; a message box unless given.
  std::function<void(const std::wstring& text)> alert;
  // Lets the desktop show through the clear parts of a transparent window's web view (DWM
  // blends the window's alpha); the system's own call unless given.
  std::function<HRESULT(HWND)> see_through;
};

// DWM blending for `hwnd`: blur behind it with an empty region, so nothing is blurred and only
// the alpha counts.
HRESULT enable_see_through(HWND hwnd);

class WebHost {
 public:
  explicit WebHost(BackendHost& host, WebHostOptions options = {});
  ~WebHost();
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  Result<void> apply(WindowOp op, const WindowProps& props);
  void deliver(std::string_view label, const Event& event);

  bool has_runtime() const { return runtime_.has_value(); }
  // The window of `label`, or null.
  HWND window_handle(std::string_view label) const;

  struct View;

 private:
  enum class State { none, pending, ready, failed };

  Result<void> create(const WindowProps& props);
  void destroy(const std::string& label);
  View* find(std::string_view label) const;
  View* find(std::string_view label, std::uint64_t id) const;
  void start_environment();
  void environment_ready(HRESULT hr, webview2::Environment* environment);
  void start_controller(View& view);
  void controller_ready(const std::string& label, std::uint64_t id, HRESULT hr, webview2::Controller* controller);
  void configure(View& view);
  void navigate(View& view);
  void fit(View& view);
  void answer_resource(View& view, webview2::WebResourceRequestedArgs* args);
  void navigation_starting(View& view, webview2::NavigationStartingArgs* args);
  void new_window_requested(View& view, webview2::NewWindowRequestedArgs* args);
  void message_received(View& view, webview2::WebMessageReceivedArgs* args);
  void process_failed(View& view, webview2::ProcessFailedArgs* args);
  void alert_once(View& view);
  // Before a hidden window is shown: it stays see-through until its page has drawn.
  void veil(View& view);
  void unveil(View& view);
  // A window made hidden for a later showing is shown veiled, off the taskbar, until its page
  // has drawn its first frame (the costly one), then hidden again.
  void draw_ahead(View& view);
  void hide_window(View& view);
  void stop_waiting_for_frame(View& view);

  BackendHost& host_;
  WebHostOptions options_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::optional<webview2::Runtime> runtime_;  // before everything made from it
  State state_ = State::none;
  webview2::Environment* environment_ = nullptr;
  HICON icon_ = nullptr;
  std::map<std::string, std::unique_ptr<View>, std::less<>> views_;
  std::uint64_t next_id_ = 1;
  bool alerted_ = false;
};

}  // namespace quorvantel::shell::win32
