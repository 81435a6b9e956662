/*
 * Runs a WebView2 page in each web window and carries out window operations on it. Setup is
 * asynchronous: the environment arrives first, then a controller for each view, then settings,
 * handlers and the bridge script, and the page loads last. Windows can be created before the
 * environment is ready; they get their controllers when it arrives. Late completions check alive_
 * and look their view up by label and id, so a closed window is left alone. A hidden window being
 * shown is veiled until its page reports a frame, a failure ends the wait or a time limit passes.
 */
#include "shell/win32/web_host.hpp"

#include <dwmapi.h>
#include <shlwapi.h>

#include <chrono>
#include <cmath>
#include <system_error>
#include <utility>

#include "json/text.hpp"
#include "log/log.hpp"
#include "platform/win32/com.hpp"
#include "platform/win32/wide.hpp"
#include "shell/app.hpp"
#include "shell/assets.hpp"
#include "shell/win32/webview2/callback.hpp"

namespace quorvantel::shell::win32 {

namespace wv = webview2;
using platform::win32::narrow;
using platform::win32::widen;

namespace {

constexpr std::string_view kTarget = "quorvantel_lib::shell::webview";
constexpr wchar_t kMissingRuntime[] =
    L"Quorvantel shows its windows with the WebView2 web runtime, which is not installed on this computer.\n\n"
    L"Install the WebView2 Runtime, then start Quorvantel again.";
constexpr wchar_t kRuntimeFailed[] =
    L"The WebView2 web runtime could not be started, so Quorvantel cannot show its windows.\n\n"
    L"Reinstall the WebView2 Runtime, then start Quorvantel again.";

// A string the runtime allocated: ours to free.
std::string take_string(LPWSTR text) {
  // CoTaskMemFree accepts null, so a pointer that started as null and was never filled in gives an
  // empty string.
  std::string out = text != nullptr ? narrow(text) : std::string();
  CoTaskMemFree(text);
  return out;
}

std::string hr_text(HRESULT hr) { return platform::win32::hresult_text(hr); }

// "the web process of main ended", for each kind of failure.
std::string failure_text(int kind, std::string_view label) {
  switch (kind) {
    case wv::kBrowserProcessExited: return fmt::format("the browser process of {} ended", label);
    case wv::kRenderProcessExited: return fmt::format("the web process of {} ended", label);
    case wv::kRenderProcessUnresponsive: return fmt::format("the web process of {} stopped answering", label);
    default: return fmt::format("a helper process of {} ended", label);
  }
}

// The 32 x 32 straight-alpha RGBA icon as a window icon.
HICON make_icon(std::span<const unsigned char> rgba) {
  // Exactly 32 * 32 * 4 = 4096 bytes are needed. An empty span, which means no default icon, ends
  // here, and create then sets no icon.
  if (rgba.size() != 32 * 32 * 4) return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = 32;
  header.bV5Height = -32;  // top-down rows
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00ff0000;
  header.bV5GreenMask = 0x0000ff00;
  header.bV5BlueMask = 0x000000ff;
  header.bV5AlphaMask = 0xff000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (color == nullptr || bits == nullptr) return nullptr;
  auto* out = static_cast<unsigned char*>(bits);
  // Windows stores blue first: the RGBA bytes 10, 20, 30, 255 become 30, 20, 10, 255.
  for (std::size_t i = 0; i < 32 * 32; ++i) {
    out[i * 4 + 0] = rgba[i * 4 + 2];
    out[i * 4 + 1] = rgba[i * 4 + 1];
    out[i * 4 + 2] = rgba[i * 4 + 0];
    out[i * 4 + 3] = rgba[i * 4 + 3];
  }
  HBITMAP mask = CreateBitmap(32, 32, 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON icon = CreateIconIndirect(&info);
  // The icon has its own copies of both bitmaps by now.
  DeleteObject(mask);
  DeleteObject(color);
  return icon;
}

// Makes the COM object for a callback taking an A and a B. The caller owns one reference and
// releases it once the object is handed over; the runtime holds its own for as long as it needs
// the callback.
template <class Handler, class A, class B, class F>
Handler* handler(const GUID& iid, F&& f) {
  return wv::Callback<Handler, A, B>::make(iid, std::forward<F>(f));
}

}  // namespace

// One web window and what hangs on it. The window and session are set before the view enters
// views_, but controller and web stay null until WebView2 answers, so code that can run earlier
// checks them. The id tells apart two windows that had the same label one after the other.
struct WebHost::View {
  std::uint64_t id = 0;
  std::string label;
  WindowProps props;
  std::unique_ptr<WebWindow> window;
  wv::Controller* controller = nullptr;
  wv::WebView* web = nullptr;
  // Set only for handlers that were really added, so destroy removes just those.
  std::optional<wv::EventToken> on_resource, on_navigation, on_new_window, on_message, on_failure;
  std::shared_ptr<PageSession> session;
  ReloadBudget reloads;
  // Shown, but see-through until its page reports a frame drawn with its view in it.
  bool veiled = false;
  // The window is shown only so that its page can draw, and is hidden again after the first frame.
  // True only while veiled is true as well.
  bool drawing_ahead = false;
};

HRESULT enable_see_through(HWND hwnd) {
  // Enabling blur makes DWM blend the window by its alpha. The region lies outside the client
  // area, so nothing is blurred.
  HRGN nothing = CreateRectRgn(0, 0, -1, -1);
  DWM_BLURBEHIND blur{};
  blur.dwFlags = DWM_BB_ENABLE | DWM_BB_BLURREGION;
  blur.fEnable = TRUE;
  blur.hRgnBlur = nothing;
  const HRESULT hr = DwmEnableBlurBehindWindow(hwnd, &blur);
  if (nothing != nullptr) DeleteObject(nothing);
  return hr;
}

// Fills in default hooks where the options give none, makes the icon the windows share and starts
// the environment. Without a runtime it stops early, yet create still works and alert_once can
// explain the empty main window.
WebHost::WebHost(BackendHost& host, WebHostOptions options)
    : host_(host), options_(std::move(options)), runtime_(wv::find_runtime(options_.search)) {
  if (!options_.see_through) options_.see_through = &enable_see_through;
  if (!options_.alert) {
    options_.alert = [](const std::wstring& text) {
      MessageBoxW(nullptr, text.c_str(), L"Quorvantel", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
    };
  }
  icon_ = make_icon(host_.web_config().default_icon);
  if (!runtime_) {
    log::warn(kTarget, "webview: no WebView2 runtime found; web windows stay empty");
    return;
  }
  start_environment();
}

// Clearing alive_ first makes completions still under way leave this host alone. The labels are
// copied because destroy erases from views_, and the environment is released only after the views
// made from it are gone.
WebHost::~WebHost() {
  *alive_ = false;
  std::vector<std::string> labels;
  for (const auto& [label, view] : views_) labels.push_back(label);
  for (const auto& label : labels) destroy(label);
  wv::release(environment_);
  if (icon_ != nullptr) DestroyIcon(icon_);
}

void WebHost::start_environment() {
  std::wstring folder;
  App app = host_.app_handle();
  if (auto logs = app.log_dir(); logs && !logs->empty()) {
    // The data folder sits beside the log folder: base/logs leads to base/webview2. The error code
    // keeps create_directories from throwing; the path is passed on whatever it says.
    const auto data = logs->parent_path() / L"webview2";
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    folder = data.native();
  }
  if (folder.empty()) {
    log::error(kTarget, "webview: no folder for the web views' data; web windows stay empty");
    state_ = State::failed;
    return;
  }
  // Set before the call, because the completion replaces it with ready or failed. While it is
  // pending, create makes windows but starts no controllers.
  state_ = State::pending;
  auto* done = handler<wv::EnvironmentCompletedHandler, HRESULT, wv::Environment*>(
      wv::kIidEnvironmentCompletedHandler, [this, alive = alive_](HRESULT hr, wv::Environment* environment) {
        if (*alive) environment_ready(hr, environment);
        return S_OK;
      });
  const HRESULT hr = runtime_->create_environment(folder, done);
  wv::release(done);
  if (FAILED(hr)) {
    log::error(kTarget, "webview: the web runtime did not start: {}", hr_text(hr));
    state_ = State::failed;
  }
}

// Ends the pending state. On success the views made in the meantime get their controllers here; on
// failure no frame can come, so windows waiting for one stop waiting.
void WebHost::environment_ready(HRESULT hr, wv::Environment* environment) {
  if (FAILED(hr) || environment == nullptr) {
    log::error(kTarget, "webview: the web runtime did not start: {}", hr_text(FAILED(hr) ? hr : E_POINTER));
    state_ = State::failed;
    for (auto& [label, view] : views_) {
      stop_waiting_for_frame(*view);
      // Shown while the answer was awaited: the empty window says why now.
      if (label == "main" && IsWindowVisible(view->window->hwnd())) alert_once(*view);
    }
    return;
  }
  // The callback only lends the pointer. This reference keeps it until the destructor.
  environment->lpVtbl->unknown.AddRef(environment);
  environment_ = environment;
  state_ = State::ready;
  for (auto& [label, view] : views_) start_controller(*view);
}

WebHost::View* WebHost::find(std::string_view label) const {
  auto it = views_.find(label);
  return it == views_.end() ? nullptr : it->second.get();
}

// For callbacks that may come late: if a window is closed as id 1 and its label is used again as
// id 4, an answer meant for id 1 finds nothing instead of the new window.
WebHost::View* WebHost::find(std::string_view label, std::uint64_t id) const {
  View* v = find(label);
  return v != nullptr && v->id == id ? v : nullptr;
}

HWND WebHost::window_handle(std::string_view label) const {
  View* v = find(label);
  return v != nullptr ? v->window->hwnd() : nullptr;
}

// The view enters views_ only once its window and session exist. A failed window therefore leaves
// no entry behind, and an event that fires during creation finds no view and skips that part.
Result<void> WebHost::create(const WindowProps& p) {
  if (find(p.label) != nullptr) return failure("window " + p.label + " exists already");
  auto view = std::make_unique<View>();
  View* v = view.get();
  v->id = next_id_++;
  v->label = p.label;
  v->props = p;
  // These handlers hold the label rather than the view and look it up on each event, since the
  // view may not be listed yet or may already be gone.
  WebWindowEvents events;
  events.close_requested = [this, label = p.label] { host_.window_close_requested(label); };
  events.focus_changed = [this, label = p.label](bool focused) {
    if (View* w = find(label)) w->session->focus_changed(focused);
    host_.window_focus_changed(label, focused);
  };
  events.resized = [this, label = p.label] {
    if (View* w = find(label)) fit(*w);
  };
  events.moved = [this, label = p.label] {
    View* w = find(label);
    // WebView2 does not notice by itself that its parent moved; it needs this to place its own
    // popups correctly.
    if (w != nullptr && w->controller != nullptr) w->controller->lpVtbl->NotifyParentWindowPositionChanged(w->controller);
  };
  auto window = WebWindow::create(p, std::move(events));
  if (!window) return std::unexpected(window.error());
  v->window = std::move(*window);
  // The web view's clear background alone shows black: the window must let DWM blend it.
  if (p.transparent) {
    if (const HRESULT hr = options_.see_through(v->window->hwnd()); FAILED(hr))
      log::warn(kTarget, "webview: {} is drawn opaque, the desktop would not blend it: {}", p.label, hr_text(hr));
  }
  if (icon_ != nullptr) {
    SendMessageW(v->window->hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(v->window->hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  }
  v->session = std::make_shared<PageSession>(host_.app_handle(), p.label, host_.web_config().permissions,
                                             std::string(kAppOrigin), [v](std::string message) {
                                               // Until the web view exists there is no page to post
                                               // to, and the message is dropped.
                                               if (v->web == nullptr) return;
                                               // Data, never script: the page parses the text it is handed.
                                               const std::wstring text = widen(json::sanitize_utf8(message));
                                               v->web->lpVtbl->PostWebMessageAsString(v->web, text.c_str());
                                             });
  v->session->keep_until_listened(p.kept_events);
  // Runs when the page reports a drawn frame. If the window was only drawing ahead it is hidden
  // again and the host hears nothing. Otherwise the page is told it is in sight once: by unveil if
  // there was a veil, or else here, and only if the window is visible. The old value of veiled
  // must be read first, because unveil clears it.
  v->session->on_painted([this, label = p.label, id = v->id] {
    View* w = find(label, id);
    if (w != nullptr && w->drawing_ahead) {
      hide_window(*w);
      return;
    }
    if (w != nullptr) {
      const bool veiled = w->veiled;
      unveil(*w);  // tells the page it is in sight
      // Shown without a veil, or already in sight: told here instead.
      if (!veiled && IsWindowVisible(w->window->hwnd())) w->session->in_sight();
    }
    host_.window_painted(label);
  });
  views_.emplace(p.label, std::move(view));
  // While the environment is pending, environment_ready does this instead, so a view is not
  // started twice.
  if (state_ == State::ready) start_controller(*v);
  if (p.visible) {
    // Veiled before it is shown: veil leaves a visible window alone, so in the other order the
    // empty window would be seen.
    veil(*v);
    v->window->show(p.focused);
    if (p.label == "main") alert_once(*v);
  } else if (p.draw_ahead) {
    draw_ahead(*v);
  }
  return {};
}

void WebHost::start_controller(View& v) {
  auto* done = handler<wv::ControllerCompletedHandler, HRESULT, wv::Controller*>(
      wv::kIidControllerCompletedHandler,
      [this, alive = alive_, label = v.label, id = v.id](HRESULT hr, wv::Controller* controller) {
        // With the host gone nobody would own the new controller, so it is closed on the spot.
        if (*alive) {
          controller_ready(label, id, hr, controller);
        } else if (controller != nullptr) {
          controller->lpVtbl->Close(controller);
        }
        return S_OK;
      });
  const HRESULT hr = environment_->lpVtbl->CreateCoreWebView2Controller(environment_, v.window->hwnd(), done);
  wv::release(done);
  if (FAILED(hr)) log::error(kTarget, "webview: the web view of {} could not be made: {}", v.label, hr_text(hr));
}

void WebHost::controller_ready(const std::string& label, std::uint64_t id, HRESULT hr, wv::Controller* controller) {
  View* v = find(label, id);
  if (v == nullptr) {
    // The window closed while its web view was being made.
    if (controller != nullptr) controller->lpVtbl->Close(controller);
    return;
  }
  if (FAILED(hr) || controller == nullptr) {
    log::error(kTarget, "webview: the web view of {} could not be made: {}", label, hr_text(FAILED(hr) ? hr : E_POINTER));
    return;
  }
  // The pointer is only lent for the callback. This reference, and the one get_CoreWebView2 hands
  // out for the page, are released in destroy.
  controller->lpVtbl->unknown.AddRef(controller);
  v->controller = controller;
  if (const HRESULT got = controller->lpVtbl->get_CoreWebView2(controller, &v->web); FAILED(got) || v->web == nullptr) {
    log::error(kTarget, "webview: the web view of {} has no page: {}", label, hr_text(got));
    return;
  }
  configure(*v);
}

// Prepares a new web view before its first navigation. Settings take effect with the next page
// load, and the page itself comes through answer_resource, so the filter and handlers must be in
// place before navigate runs.
void WebHost::configure(View& v) {
  wv::WebView* web = v.web;
  wv::Settings* settings = nullptr;
  if (SUCCEEDED(web->lpVtbl->get_Settings(web, &settings)) && settings != nullptr) {
    const auto* s = settings->lpVtbl;
    s->put_IsScriptEnabled(settings, TRUE);
    s->put_IsWebMessageEnabled(settings, TRUE);
    s->put_AreDevToolsEnabled(settings, FALSE);
    s->put_AreDefaultContextMenusEnabled(settings, FALSE);
    s->put_IsZoomControlEnabled(settings, FALSE);
    s->put_IsStatusBarEnabled(settings, FALSE);
    s->put_AreHostObjectsAllowed(settings, FALSE);
    // Query gives null when the runtime does not offer this interface; the setting is then left at
    // its default.
    if (auto* s3 = wv::query<wv::Settings3>(settings, wv::kIidSettings3)) {
      s3->lpVtbl->put_AreBrowserAcceleratorKeysEnabled(s3, FALSE);
      wv::release(s3);
    }
    wv::release(settings);
  }
  if (v.props.transparent) {
    if (auto* c2 = wv::query<wv::Controller2>(v.controller, wv::kIidController2)) {
      // Alpha 0 lets whatever lies behind the page show through. It works together with the
      // see_through hook that create calls on the window.
      c2->lpVtbl->put_DefaultBackgroundColor(c2, wv::Color{0, 0, 0, 0});
      wv::release(c2);
    }
  }

  const std::wstring filter = widen(std::string(kAppOrigin) + "/*");
  // WebResourceRequested is raised only for addresses that match a filter. This one covers
  // everything below the app's origin, whatever kind of resource is asked for.
  web->lpVtbl->AddWebResourceRequestedFilter(web, filter.c_str(), wv::kResourceContextAll);

  const std::string label = v.label;
  const std::uint64_t id = v.id;
  // Each handler finds its view again: the window may be gone by the time the runtime calls.
  auto on = [this, alive = alive_, label, id](auto member) {
    // Wraps a member function such as answer_resource as a runtime callback, which passes it the
    // view and the event's arguments. It reports S_OK even when the host or the view is gone and
    // nothing was done.
    return [this, alive, label, id, member](wv::WebView*, auto* args) {
      if (!*alive) return S_OK;
      if (View* w = find(label, id)) (this->*member)(*w, args);
      return S_OK;
    };
  };
  wv::EventToken token;
  auto* resource = handler<wv::WebResourceRequestedHandler, wv::WebView*, wv::WebResourceRequestedArgs*>(
      wv::kIidWebResourceRequestedHandler, on(&WebHost::answer_resource));
  if (SUCCEEDED(web->lpVtbl->add_WebResourceRequested(web, resource, &token))) v.on_resource = token;
  wv::release(resource);
  auto* navigation = handler<wv::NavigationStartingHandler, wv::WebView*, wv::NavigationStartingArgs*>(
      wv::kIidNavigationStartingHandler, on(&WebHost::navigation_starting));
  if (SUCCEEDED(web->lpVtbl->add_NavigationStarting(web, navigation, &token))) v.on_navigation = token;
  wv::release(navigation);
  auto* popup = handler<wv::NewWindowRequestedHandler, wv::WebView*, wv::NewWindowRequestedArgs*>(
      wv::kIidNewWindowRequestedHandler, on(&WebHost::new_window_requested));
  if (SUCCEEDED(web->lpVtbl->add_NewWindowRequested(web, popup, &token))) v.on_new_window = token;
  wv::release(popup);
  auto* message = handler<wv::WebMessageReceivedHandler, wv::WebView*, wv::WebMessageReceivedArgs*>(
      wv::kIidWebMessageReceivedHandler, on(&WebHost::message_received));
  if (SUCCEEDED(web->lpVtbl->add_WebMessageReceived(web, message, &token))) v.on_message = token;
  wv::release(message);
  auto* failed = handler<wv::ProcessFailedHandler, wv::WebView*, wv::ProcessFailedArgs*>(
      wv::kIidProcessFailedHandler, on(&WebHost::process_failed));
  if (SUCCEEDED(web->lpVtbl->add_ProcessFailed(web, failed, &token))) v.on_failure = token;
  wv::release(failed);

  fit(v);
  // Shows and hides that came before the controller existed could not reach it, so it takes over
  // the window's present state.
  v.controller->lpVtbl->put_IsVisible(v.controller, IsWindowVisible(v.window->hwnd()) ? TRUE : FALSE);

  // The bridge goes in before the first page; the page is loaded once it is in place.
  // The system gives it in pixels of the screen; the page counts in its own, scaled ones.
  const double scale = v.window->scale();
  // At a scale of 1.5, a system threshold of 6 screen pixels becomes 4 page pixels.
  const DragThreshold threshold{static_cast<int>(std::lround(GetSystemMetrics(SM_CXDRAG) / scale)),
                                static_cast<int>(std::lround(GetSystemMetrics(SM_CYDRAG) / scale))};
  const std::wstring source = widen(bridge_source(v.label, threshold));
  auto* added = handler<wv::AddScriptCompletedHandler, HRESULT, LPCWSTR>(
      wv::kIidAddScriptCompletedHandler, [this, alive = alive_, label, id](HRESULT hr, LPCWSTR) {
        if (!*alive) return S_OK;
        View* w = find(label, id);
        if (w == nullptr) return S_OK;
        if (FAILED(hr)) log::error(kTarget, "webview: the bridge of {} was not installed: {}", label, hr_text(hr));
        navigate(*w);
        return S_OK;
      });
  // Navigation follows from the completion, or from the branch below if the call itself fails.
  // Either way a bridge that could not be installed is logged and the page is still loaded.
  const HRESULT hr = web->lpVtbl->AddScriptToExecuteOnDocumentCreated(web, source.c_str(), added);
  wv::release(added);
  if (FAILED(hr)) {
    log::error(kTarget, "webview: the bridge of {} was not installed: {}", label, hr_text(hr));
    navigate(v);
  }
}

void WebHost::navigate(View& v) {
  // The url in the props is relative and has no leading slash: index.html is appended to the
  // origin after one.
  const std::wstring url = widen(std::string(kAppOrigin) + "/" + v.props.url);
  if (const HRESULT hr = v.web->lpVtbl->Navigate(v.web, url.c_str()); FAILED(hr)) {
    log::error(kTarget, "webview: the page of {} did not load: {}", v.label, hr_text(hr));
  }
}

void WebHost::fit(View& v) {
  // Resizes that come before the controller are skipped; configure calls this once it is there.
  if (v.controller != nullptr) v.controller->lpVtbl->put_Bounds(v.controller, v.window->content_rect());
}

// Builds the response to a page's request from the embedded assets. When there are no assets or
// the address is outside the app's origin, the answer keeps its default values and is sent all the
// same.
void WebHost::answer_resource(View&, wv::WebResourceRequestedArgs* args) {
  wv::WebResourceRequest* request = nullptr;
  if (FAILED(args->lpVtbl->get_Request(args, &request)) || request == nullptr) return;
  LPWSTR raw = nullptr;
  request->lpVtbl->get_Uri(request, &raw);
  wv::release(request);
  const std::string url = take_string(raw);

  const auto& web = host_.web_config();
  AssetAnswer answer;
  if (web.assets != nullptr && is_app_origin(url, kAppOrigin)) {
    // What follows the origin is the asset's path: /app.js for a script at the top level, and
    // nothing for the bare origin, which is looked up as /.
    const std::string_view target = std::string_view(url).substr(kAppOrigin.size());
    answer = answer_asset(*web.assets, target.empty() ? "/" : target, web.policy);
  }
  std::string headers;
  if (!answer.content_type.empty()) headers += "Content-Type: " + answer.content_type;
  // Headers are separated by CR LF, with none after the last.
  if (!answer.policy.empty()) headers += "\r\nContent-Security-Policy: " + answer.policy;
  // The stream copies the body, so it does not depend on answer staying alive.
  IStream* content = SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                       static_cast<UINT>(answer.body.size()));
  const std::wstring header_text = widen(headers);
  wv::WebResourceResponse* response = nullptr;
  const HRESULT hr = environment_->lpVtbl->CreateWebResourceResponse(
      environment_, content, answer.status, answer.status == 200 ? L"OK" : L"Not Found", header_text.c_str(),
      &response);
  if (SUCCEEDED(hr) && response != nullptr) args->lpVtbl->put_Response(args, response);
  else log::warn(kTarget, "webview: no answer could be made: {}", hr_text(hr));
  // Our references end here; the event's arguments hold their own to a response they were given.
  wv::release(response);
  if (content != nullptr) content->Release();
}

// Keeps the window on the app's own origin. A refused navigation leaves the current page and its
// session running, and only the scheme of the address goes to the log.
void WebHost::navigation_starting(View& v, wv::NavigationStartingArgs* args) {
  LPWSTR raw = nullptr;
  args->lpVtbl->get_Uri(args, &raw);
  const std::string url = take_string(raw);
  if (is_app_origin(url, kAppOrigin)) {
    // A new document: the old page's listeners and calls end with it.
    v.session->page_reset();
    return;
  }
  args->lpVtbl->put_Cancel(args, TRUE);
  log::warn(kTarget, "webview: refused navigation of {} to a {} address", v.label, url_scheme(url));
}

void WebHost::new_window_requested(View& v, wv::NewWindowRequestedArgs* args) {
  LPWSTR raw = nullptr;
  args->lpVtbl->get_Uri(args, &raw);
  const std::string url = take_string(raw);
  // No page opens windows: the request is handled by doing nothing.
  args->lpVtbl->put_Handled(args, TRUE);
  log::warn(kTarget, "webview: refused navigation of {} to a {} address", v.label, url_scheme(url));
}

void WebHost::message_received(View& v, wv::WebMessageReceivedArgs* args) {
  LPWSTR raw_source = nullptr;
  args->lpVtbl->get_Source(args, &raw_source);
  const std::string source = take_string(raw_source);
  LPWSTR raw_text = nullptr;
  const HRESULT hr = args->lpVtbl->TryGetWebMessageAsString(args, &raw_text);
  // Taken before hr is checked, so the text is freed on each path.
  const std::string text = take_string(raw_text);
  if (FAILED(hr)) return;  // the bridge posts text only
  auto session = v.session;  // the message may close the window
  session->receive(source, text);
}

// Only the loss of the page's own process or of the browser process, or a page that stopped
// answering, needs action. Other kinds are just logged, and so is a kind that could not be read,
// which stays -1.
void WebHost::process_failed(View& v, wv::ProcessFailedArgs* args) {
  int kind = -1;
  args->lpVtbl->get_ProcessFailedKind(args, &kind);
  if (kind != wv::kRenderProcessExited && kind != wv::kRenderProcessUnresponsive && kind != wv::kBrowserProcessExited) {
    log::info(kTarget, "webview: {}", failure_text(kind, v.label));
    return;
  }
  // The old page's listeners and calls are over and its frame will not come: a veiled window is
  // shown as it is, and one drawing ahead is hidden.
  v.session->page_reset();
  stop_waiting_for_frame(v);
  // Once the browser process has ended, the web view objects made from it no longer work, so a
  // reload could not help.
  if (kind == wv::kBrowserProcessExited) {
    log::error(kTarget, "webview: {}; the window stays empty", failure_text(kind, v.label));
    return;
  }
  // Asked only when a reload is about to follow, so other failures use up none of the budget.
  if (!v.reloads.take(std::chrono::steady_clock::now())) {
    log::error(kTarget, "webview: {}; not reloaded (three reloads this minute)", failure_text(kind, v.label));
    return;
  }
  log::warn(kTarget, "webview: {}; reloading the page", failure_text(kind, v.label));
  v.web->lpVtbl->Reload(v.web);
}

// For a page that draws no frames at all: its page gives up waiting for its view by itself.
constexpr UINT kVeilFallbackMs = 30000;

// Makes a hidden window see-through and starts the time limit; the caller shows it afterwards. A
// window already in sight is left alone, so repeated show or focus requests do not veil a page the
// user is looking at.
void WebHost::veil(View& v) {
  if (v.drawing_ahead) {
    // Asked into sight before its first frame: it stays veiled until that frame, and comes
    // back to the taskbar (hidden and shown again by the caller, for the taskbar to see it).
    v.drawing_ahead = false;
    // The veil stays on and the time limit begun by draw_ahead keeps running: a window asked for
    // after 10 seconds waits at most 20 more.
    v.window->hide();
    v.window->set_off_taskbar(false);
    return;
  }
  // Without a runtime no page will ever draw: the window shows empty, as it is.
  if (!runtime_ || state_ == State::failed || IsWindowVisible(v.window->hwnd())) return;
  v.veiled = true;
  v.window->set_veiled(true);
  // The wait may end, or the window close, before this runs. Hence the checks for the host and for
  // the same view.
  v.window->later(kVeilFallbackMs, [this, alive = alive_, label = v.label, id = v.id] {
    if (!*alive) return;
    View* w = find(label, id);
    if (w == nullptr) return;
    if (w->drawing_ahead) {
      hide_window(*w);  // drawn when it is shown, as a never-drawn page is
      return;
    }
    log::warn(kTarget, "webview: {} drew no frame within {} ms of being shown; shown as it is", label,
              kVeilFallbackMs);
    unveil(*w);
  });
}

// Lets a window that starts hidden draw its first frame early, by showing it veiled, unfocused and
// off the taskbar. drawing_ahead is set after veil has run, because veil takes that flag as a sign
// that the window is now wanted in sight.
void WebHost::draw_ahead(View& v) {
  veil(v);
  if (!v.veiled) return;  // no runtime: nothing would draw
  v.drawing_ahead = true;
  v.window->set_off_taskbar(true);
  v.window->show(false);
  // If the controller comes later, configure finds the window visible and turns it on then.
  if (v.controller != nullptr) v.controller->lpVtbl->put_IsVisible(v.controller, TRUE);
}

// The page will draw nothing worth waiting for: a window in sight shows as it is, one drawing
// ahead goes back out of sight.
void WebHost::stop_waiting_for_frame(View& v) {
  if (v.drawing_ahead) {
    hide_window(v);
  } else {
    unveil(v);
  }
}

// Hidden before it is unveiled: it must not be in sight for a frame.
void WebHost::hide_window(View& v) {
  v.drawing_ahead = false;
  v.window->hide();
  if (v.controller != nullptr) v.controller->lpVtbl->put_IsVisible(v.controller, FALSE);
  v.window->set_off_taskbar(false);
  // The window is hidden by now, so this drops the veil and the time limit without telling the
  // page it is in sight.
  unveil(v);
}

// A window in sight tells its page: what the page held back until then (an opening motion)
// starts now rather than out of sight.
void WebHost::unveil(View& v) {
  // A frame, a failure, the time limit and hiding all lead here; whichever comes first lifts the
  // veil, and the rest do nothing.
  if (!v.veiled) return;
  v.veiled = false;
  // Otherwise the time limit could still act on a window that is no longer waiting.
  v.window->cancel_later();
  v.window->set_veiled(false);
  if (IsWindowVisible(v.window->hwnd())) v.session->in_sight();
}

// Explains the empty windows to the user, once for the whole host. It goes ahead only when the
// environment failed or no runtime was found. While the answer is pending it does nothing, and
// environment_ready calls it again if the start fails.
void WebHost::alert_once(View& v) {
  if (alerted_ || state_ == State::ready || state_ == State::pending) return;
  alerted_ = true;
  // After the current message: the box runs a loop of its own.
  v.window->post([alert = options_.alert, text = std::wstring(runtime_ ? kRuntimeFailed : kMissingRuntime)] {
    alert(text);
  });
}

// The order matters. The view leaves views_ first, so anything called back during teardown no
// longer finds it. Then the session closes, the handlers are removed and the controller is closed
// before its references are released. The window goes last, because the web view lives inside it.
void WebHost::destroy(const std::string& label) {
  auto it = views_.find(label);
  if (it == views_.end()) return;
  std::unique_ptr<View> v = std::move(it->second);
  views_.erase(it);
  v->session->close();
  if (wv::WebView* web = v->web) {
    const auto* t = web->lpVtbl;
    if (v->on_resource) t->remove_WebResourceRequested(web, *v->on_resource);
    if (v->on_navigation) t->remove_NavigationStarting(web, *v->on_navigation);
    if (v->on_new_window) t->remove_NewWindowRequested(web, *v->on_new_window);
    if (v->on_message) t->remove_WebMessageReceived(web, *v->on_message);
    if (v->on_failure) t->remove_ProcessFailed(web, *v->on_failure);
  }
  if (v->controller != nullptr) v->controller->lpVtbl->Close(v->controller);
  wv::release(v->web);
  wv::release(v->controller);
  v->window.reset();
}

// Creating and closing are handled first, since they make or remove the view; the other operations
// need an existing one and fail without it. The new props replace the stored ones before the
// operation runs.
Result<void> WebHost::apply(WindowOp op, const WindowProps& p) {
  if (op == WindowOp::create) return create(p);
  if (op == WindowOp::close) {
    destroy(p.label);
    return {};
  }
  View* v = find(p.label);
  if (v == nullptr) return failure("window " + p.label + " has no view");
  v->props = p;
  WebWindow& w = *v->window;
  auto visible = [v](bool on) {
    if (v->controller != nullptr) v->controller->lpVtbl->put_IsVisible(v->controller, on ? TRUE : FALSE);
  };
  switch (op) {
    case WindowOp::show:
      veil(*v);
      // A window that belongs on the taskbar is activated when shown; one kept off it is activated
      // only if its props ask for focus.
      w.show(!p.skip_taskbar || p.focused);
      visible(true);
      if (p.label == "main") alert_once(*v);
      break;
    case WindowOp::hide:
      // Hiding also ends any wait for a first frame, so the time limit cannot act on the window
      // later.
      hide_window(*v);
      break;
    case WindowOp::set_focus:
      // Focusing may bring a hidden window into sight, so it gets the same veil as a show.
      veil(*v);
      w.focus();
      visible(true);
      if (v->controller != nullptr) v->controller->lpVtbl->MoveFocus(v->controller, 0);  // programmatic
      break;
    case WindowOp::unminimize:
      w.unminimize();
      visible(true);
      break;
    case WindowOp::minimize:
      w.minimize();
      // Nothing of a minimised page can be seen, so its rendering stops until unminimize, show or
      // set_focus turns it on again.
      visible(false);
      break;
    case WindowOp::set_position:
      if (p.position) w.set_position(*p.position);
      break;
    case WindowOp::set_ignore_cursor_events:
      w.set_ignore_cursor_events(p.ignore_cursor_events);
      break;
    case WindowOp::start_dragging:
      w.start_dragging();
      break;
    // Dealt with above, before the view was looked up.
    case WindowOp::create:
    case WindowOp::close:
      break;
  }
  return {};
}

// An event for a label without a view is dropped silently; otherwise the view's session decides
// what reaches the page.
void WebHost::deliver(std::string_view label, const Event& event) {
  if (View* v = find(label)) v->session->deliver(event);
}

}  // namespace quorvantel::shell::win32
