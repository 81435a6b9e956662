/*
 * Runs the web host against a fake WebView2 DLL that writes each call it gets to a text log and
 * lets a test raise the events a browser would. A test starts the host, opens windows through
 * apply, drives the fake by view index, and then reads the log, the native window's state or the
 * captured log records. Completions arrive through the thread's message queue, so nothing
 * asynchronous happens unless a test pumps; several tests use that to fix the order of events. The
 * loader tests work below the host and check where a runtime is looked for, with registry keys
 * private to the process.
 */
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app_context.hpp"
#include "fakes/recording_backend.hpp"
#include "fakes/win32/fake_webview2/fake_webview2.hpp"
#include "log/log.hpp"
#include "platform/win32/wide.hpp"
#include "shell/assets.hpp"
#include "shell/builder.hpp"
#include "shell/win32/edge_sizing.hpp"
#include "shell/win32/web_host.hpp"
#include "shell/win32/webview2/callback.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel::shell::win32 {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace wv = webview2;
using fakes::webview2::FakeRuntime;
using quorvantel::testing::TempDir;

constexpr std::string_view kTarget = "quorvantel_lib::shell::webview";
constexpr wchar_t kFake[] = L"qv_fake_webview2.dll";
constexpr wchar_t kBare[] = L"qv_fake_webview2_bare.dll";

// The fake DLLs are expected beside the test program. The returned length bounds the string, so
// the rest of the buffer is not read.
std::filesystem::path exe_folder() {
  wchar_t buffer[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return std::filesystem::path(std::wstring(buffer, n)).parent_path();
}

// Dispatches one queued message of this thread; false when none was queued.
bool run_one_message() {
  MSG msg;
  // A null window handle takes messages of all this thread's windows as well as those posted to
  // the thread itself.
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

// Hands the pump to the waiting helper as its step, so queued completions are dispatched while the
// condition is being waited for. Returns whether it came true within the limit.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = quorvantel::testing::kPatience) {
  return quorvantel::testing::eventually(done, limit, run_one_message);
}

// The condition cannot come true, so the whole span is spent pumping. Tests use it to give an
// unwanted second event the time to show up.
void pump_for(std::chrono::milliseconds span) {
  pump_until([] { return false; }, span);
}

// A key under the test's own name, so no real runtime registration is read or touched.
std::wstring test_key() {
  // The process id keeps test programs running side by side out of each other's keys.
  return L"SOFTWARE\\QuorvantelTests\\" + std::to_wstring(GetCurrentProcessId()) + L"\\ClientState";
}

wv::RuntimeSearch search_for(std::wstring loader) { return {std::move(loader), test_key()}; }

// The shell's side the host talks to: a real App over a recording backend.
class TestHost final : public BackendHost {
 public:
  // All folders lie under the test's temporary root. The host is expected to put the browser's
  // data beside the log folder, in root/local/webview2, which is why the logs sit one level down.
  explicit TestHost(const std::filesystem::path& root) {
    platform::AppFolders folders;
    folders.app_data = root / "data";
    folders.log = root / "local" / "logs";
    folders.temp = root / "temp";
    auto built = AppBuilder().folders(folders).build({"t", {}}, std::make_unique<fakes::RecordingBackend>(fakes::make_recording()));
    app_.emplace(std::move(*built));
    web_.assets = &embedded_assets();
    web_.policy = content_security_policy();
    web_.permissions = window_permissions();
  }
  void loop_started() override {}
  void drain() override {}
  void exit_requested(int) override {}
  void session_ending() override {}
  // Close requests are the one notification kept; the other callbacks of the loop do nothing.
  void window_close_requested(std::string_view label) override { closes.emplace_back(label); }
  void window_focus_changed(std::string_view, bool) override {}
  const WebConfig& web_config() const override { return web_; }
  App app_handle() override { return *app_; }

  std::vector<std::string> closes;

 private:
  // Built in the constructor's body from the builder's result, so it starts empty.
  std::optional<App> app_;
  WebConfig web_;
};

// Fills the configured part of the properties through the base class; the members that WindowProps
// adds keep their defaults.
WindowProps props_of(const std::string& label) {
  WindowProps p;
  static_cast<WindowSpec&>(p) = window_config(label);
  return p;
}

// Starts the host on the fake and keeps what the tests read afterwards. shell_ is declared before
// host_ because the host holds a reference to it, and root_ before shell_ because the folders lie
// in it.
class WebHostWithFake : public ::testing::Test {
 protected:
  void SetUp() override {
    // Our own reference keeps the fake loaded, and its counts readable, after the host is gone.
    module_ = LoadLibraryW((exe_folder() / kFake).c_str());
    ASSERT_NE(module_, nullptr);
    ASSERT_TRUE(fakes::webview2::bind(module_, fake_));
    fake_.reset();
    // Taken as starting points, so tests compare views and live objects with these and not with
    // zero.
    base_views_ = fake_.views();
    base_live_ = fake_.live();
  }
  void TearDown() override {
    // The order matters: the host lets go first, its late completions run next, and the DLL
    // holding their code is released last. The reset also ends the host before alerts, a later
    // member that its alert function writes to.
    host_.reset();
    pump_for(std::chrono::milliseconds(100));  // completions still queued run before the DLL may go
    if (module_ != nullptr) FreeLibrary(module_);
  }

  win32::WebHost& start(WebHostOptions options = {}) {
    // The fake is filled in only where the loader name is still the default, so a test that names
    // its own loader keeps it.
    if (options.search.loader_name == wv::RuntimeSearch{}.loader_name) options.search = search_for(kFake);
    // Alerts are noted instead of shown, since a message box would stop the test.
    if (!options.alert) options.alert = [this](const std::wstring& text) { alerts.push_back(text); };
    host_ = std::make_unique<win32::WebHost>(shell_, std::move(options));
    return *host_;
  }

  std::string log() const {
    // The first call, without a buffer, gives the length; the buffer gets one more for the
    // terminator, and the second call's result cuts it off again. A log of 10 characters is read
    // into 11 and ends as 10.
    std::string out(static_cast<std::size_t>(fake_.log(nullptr, 0)) + 1, '\0');
    out.resize(static_cast<std::size_t>(fake_.log(out.data(), static_cast<int>(out.size()))));
    return out;
  }
  // The added newline ties the match to the end of a line but not to its start: an address
  // followed by a fragment does not count as the bare address.
  bool logged(std::string_view line) const { return log().find(std::string(line) + "\n") != std::string::npos; }
  // Counts occurrences anywhere in the text, so a prefix such as "navigate " counts all
  // navigations whatever their address.
  int count(std::string_view line) const {
    const std::string text = log();
    int n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  }
  // Makes the window and waits until its page is asked for; its fake view's index.
  int open(const WindowProps& props) {
    // Read before the window is made: the number of views so far is the index the next one gets.
    const int index = fake_.views();
    EXPECT_TRUE(host_->apply(WindowOp::create, props).has_value());
    // The difference is how many views this test had already, each with its own navigation. With 3
    // views at the start and 4 now, one navigation is in the log and a second is waited for.
    EXPECT_TRUE(pump_until([&] { return count("navigate ") > index - base_views_; }));
    return index;
  }
  int open(const std::string& label) { return open(props_of(label)); }

  struct Answer {
    // Stays -1 until the fake has answered, so it cannot be taken for an HTTP status.
    int status = -1;
    std::string headers;
    std::string body;
  };
  // Asks the host for an address as the page in that view would, with room for 4096 bytes of
  // headers and 1 MiB of body.
  Answer request(int view, const std::wstring& url) {
    Answer a;
    std::string headers(4096, '\0');
    std::string body(1 << 20, '\0');
    int length = 0;
    a.status = fake_.request(view, url.c_str(), headers.data(), static_cast<int>(headers.size()), body.data(),
                             static_cast<int>(body.size()), &length);
    a.headers = headers.c_str();
    // The reported length is held to the buffer's size before it cuts the body. It is used instead
    // of a terminator because a body may contain zero bytes; the headers are text and end at
    // theirs.
    a.body = body.substr(0, static_cast<std::size_t>(std::min<int>(length, static_cast<int>(body.size()))));
    return a;
  }

  TempDir root_;
  TestHost shell_{root_.path()};
  HMODULE module_ = nullptr;
  FakeRuntime fake_{};
  int base_views_ = 0;
  long base_live_ = 0;
  std::unique_ptr<win32::WebHost> host_;
  std::vector<std::wstring> alerts;
};

TEST_F(WebHostWithFake, LoadsTheAppPageWithTheBridgeAndLockedDownSettings) {
  auto& host = start();
  ASSERT_TRUE(host.has_runtime());
  open("main");
  const std::string text = log();
  const std::string user_data = platform::win32::narrow((root_.path() / "local" / "webview2").native());
  EXPECT_THAT(text, HasSubstr("environment loader browser= user=" + user_data + " options=0\n"));
  // The folder is made by the host; nothing in the test's setup creates it.
  EXPECT_TRUE(std::filesystem::is_directory(root_.path() / "local" / "webview2"));
  for (const char* line : {"settings AreDevToolsEnabled 0", "settings IsZoomControlEnabled 0",
                           "settings AreDefaultContextMenusEnabled 0", "settings AreBrowserAcceleratorKeysEnabled 0",
                           "settings IsWebMessageEnabled 1", "settings IsScriptEnabled 1",
                           "filter http://quorvantel.localhost/* 0", "background 0,0,0,0"}) {
    EXPECT_TRUE(logged(line)) << line;
  }
  // The bridge for this window's label and the system's drag threshold (at 96 DPI under wine),
  // before the page that needs it.
  const auto script = text.find("script ");
  const auto navigate = text.find("navigate http://quorvantel.localhost/index.html\n");
  ASSERT_NE(script, std::string::npos);
  ASSERT_NE(navigate, std::string::npos);
  EXPECT_LT(script, navigate);
  // The threshold is read from the system, as the host does it, so the expected text follows the
  // machine: metrics of 4 and 4 would give [4,4].
  const std::string record = "({\"label\":\"main\",\"dragThreshold\":[" + std::to_string(GetSystemMetrics(SM_CXDRAG)) +
                             "," + std::to_string(GetSystemMetrics(SM_CYDRAG)) + "]});";
  // Looks just between the script entry and the navigation, so the record cannot be matched by
  // something logged after the page was asked for.
  EXPECT_THAT(text.substr(script, navigate - script), HasSubstr(record));
  EXPECT_THAT(text.substr(script, navigate - script), HasSubstr("qvBridge"));
}

WindowProps opaque(const std::string& label) {
  auto p = props_of(label);
  p.transparent = false;
  return p;
}

TEST_F(WebHostWithFake, AnOpaqueWindowKeepsItsBackground) {
  start();
  open(opaque("quick-preview"));
  // A background is set for clear windows alone, so the log has no such line at all here.
  EXPECT_EQ(count("background "), 0);
  EXPECT_TRUE(logged("navigate http://quorvantel.localhost/index.html#preview/"));
}

// A clear web view shows the desktop only when DWM blends its window: asked for exactly the
// transparent ones.
TEST_F(WebHostWithFake, DesktopBlendingForExactlyTheTransparentWindows) {
  std::vector<HWND> blended;
  WebHostOptions options;
  // Stands in for the DWM call and notes the window it was asked for.
  options.see_through = [&](HWND hwnd) {
    blended.push_back(hwnd);
    return S_OK;
  };
  auto& host = start(std::move(options));
  open(opaque("quick-preview"));
  open("stash-search");
  open("main");
  // Also fixes the order: the opaque window was opened first and is missing, and the two clear
  // ones follow as they were opened.
  EXPECT_THAT(blended, ::testing::ElementsAre(host.window_handle("stash-search"), host.window_handle("main")));
  EXPECT_NE(host.window_handle("quick-preview"), nullptr);
}

// The web view takes the pointer over its area: in a window that sizes from its edges it
// leaves the band along them to the window's hit test.
TEST_F(WebHostWithFake, TheWebViewLeavesTheSizingBandFree) {
  auto& host = start();
  open("quick-preview");
  open("stash-search");
  struct Case {
    std::string label;
    bool inset;
  };
  // One window that sizes from its edges and one that does not, to show that the band is not
  // simply taken off all of them.
  const Case cases[] = {{"quick-preview", true}, {"stash-search", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    HWND hwnd = host.window_handle(c.label);
    ASSERT_NE(hwnd, nullptr);
    RECT client{};
    GetClientRect(hwnd, &client);
    // The band depends on the window's DPI. With a band of 8 and a client area of 400 by 300 the
    // view would get 8,8,392,292; without one it fills the area from 0,0.
    const int band = c.inset ? sizing_band(GetDpiForWindow(hwnd)) : 0;
    EXPECT_TRUE(logged("bounds " + std::to_string(band) + "," + std::to_string(band) + "," +
                       std::to_string(client.right - band) + "," + std::to_string(client.bottom - band)))
        << log();
  }
}

TEST_F(WebHostWithFake, AnswersTheAppOriginFromTheEmbeddedAssets) {
  start();
  const int view = open("main");
  const auto page = asset_bytes(embedded_assets(), "/index.html");
  ASSERT_TRUE(page);
  // The policy sent with a page is the base policy with the hashes of the embedded scripts added,
  // so the expected header is built the same way.
  const std::string policy = policy_with_hashes(content_security_policy(), embedded_assets().global_script_hashes);
  struct Case {
    std::wstring url;
    int status;
    std::string type;
    bool policy;
  };
  std::string script_path;
  // The script's name is looked up in the asset table, not written out; with several, the last one
  // is taken.
  for (const auto& e : embedded_assets().entries) {
    if (e.path.ends_with(".js")) script_path = std::string(e.path);
  }
  ASSERT_FALSE(script_path.empty());
  // The bare root gives the index page, and query and fragment play no part in the lookup. A host
  // that merely begins with the app's name, or the right host under https, is another origin and
  // gets an empty 404.
  const Case cases[] = {
      {L"http://quorvantel.localhost/", 200, "text/html; charset=utf-8", true},
      {L"http://quorvantel.localhost/index.html?x=1#top", 200, "text/html; charset=utf-8", true},
      {platform::win32::widen("http://quorvantel.localhost" + script_path), 200, "text/javascript; charset=utf-8", false},
      {L"http://quorvantel.localhost/missing.png", 404, "", false},
      {L"http://quorvantel.localhost.evil.example/index.html", 404, "", false},
      {L"https://quorvantel.localhost/index.html", 404, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::win32::narrow(c.url));
    const Answer a = request(view, c.url);
    EXPECT_EQ(a.status, c.status);
    if (c.status == 200) {
      EXPECT_THAT(a.headers, HasSubstr("Content-Type: " + c.type));
    } else {
      EXPECT_TRUE(a.body.empty());
    }
    if (c.policy) {
      // The leading line break makes sure the policy starts a header of its own. Just the HTML
      // page carries it; scripts and refusals do not.
      EXPECT_THAT(a.headers, HasSubstr("\r\nContent-Security-Policy: " + policy));
      EXPECT_EQ(a.body, *page);
    } else {
      EXPECT_THAT(a.headers, Not(HasSubstr("Content-Security-Policy")));
    }
  }
  const Answer script = request(view, platform::win32::widen("http://quorvantel.localhost" + script_path));
  // The fallback "?" makes a script missing from the table fail the comparison instead of matching
  // an empty body.
  EXPECT_EQ(script.body, asset_bytes(embedded_assets(), script_path).value_or("?"));
}

TEST_F(WebHostWithFake, NavigationsOffTheOriginAreRefusedAndLoggedByScheme) {
  start();
  const int view = open("main");
  // Started after the window is open, so it holds what the navigations below cause and nothing
  // from the start.
  log::Capture capture;
  struct Case {
    std::wstring url;
    bool refused;
    std::string scheme;
  };
  const Case cases[] = {
      {L"http://quorvantel.localhost/index.html#search", false, ""},
      {L"https://example.com/steal?x=1", true, "https"},
      {L"http://quorvantel.localhost.evil.example/", true, "http"},
      {L"file:///C:/Users/me/report.pdf", true, "file"},
      {L"about:blank", true, "about"},
      {L"data:text/html,<b>x</b>", true, "data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::win32::narrow(c.url));
    // The fake returns whether the host cancelled the navigation, so TRUE means refused.
    EXPECT_EQ(fake_.navigation(view, c.url.c_str()) != FALSE, c.refused);
    if (c.refused) {
      // Records add up over the cases. Each refused case has a scheme of its own, so an earlier
      // message cannot satisfy a later check.
      EXPECT_TRUE(capture.contains(log::Level::warn, kTarget,
                                   "webview: refused navigation of main to a " + c.scheme + " address"));
    }
  }
  // The address itself is never written down.
  for (const auto& r : capture.records()) EXPECT_THAT(r.message, Not(HasSubstr("example.com")));
}

TEST_F(WebHostWithFake, NewWindowsAreHandledWithoutOpeningOne) {
  start();
  const int view = open("stash-search");
  log::Capture capture;
  EXPECT_TRUE(fake_.new_window(view, L"https://example.com/"));
  // Even the app's own address does not open a second web view: the request counts as handled, and
  // the view count below stays the same.
  EXPECT_TRUE(fake_.new_window(view, L"http://quorvantel.localhost/index.html"));
  EXPECT_TRUE(capture.contains(log::Level::warn, kTarget, "webview: refused navigation of stash-search to a https address"));
  // view was the number of views before this window was made, so exactly one more means that just
  // this window has one.
  EXPECT_EQ(fake_.views(), view + 1);  // no web view was made for it
}

TEST_F(WebHostWithFake, MessagesAreTakenFromTheAppOriginOnlyAndAnsweredAsData) {
  auto& host = start();
  const int view = open("main");
  const wchar_t* listen = LR"({"kind":"listen","id":7,"event":"dock-notify"})";
  // The same message is tried from foreign origins first; had either been taken, its reply would
  // show up as a post before the genuine one is sent.
  fake_.message(view, L"https://evil.example/index.html", listen);
  fake_.message(view, L"http://quorvantel.localhost.evil.example/", listen);
  EXPECT_EQ(count("post "), 0);
  fake_.message(view, L"http://quorvantel.localhost/index.html", listen);
  EXPECT_TRUE(logged(R"(post {"kind":"reply","id":7,"ok":true,"value":null})"));

  host.deliver("main", Event{"dock-notify", R"({"title":"</script>\u2028"})"});
  // The payload is checked as JSON and goes to the page as it came.
  EXPECT_TRUE(logged(R"(post {"kind":"event","event":"dock-notify","payload":{"title":"</script>\u2028"}})"));
  host.deliver("main", Event{"stash-changed", "{}"});  // not listened to
  EXPECT_EQ(count(R"("event":"stash-changed")"), 0);

  // A refused operation is answered with its refusal.
  fake_.message(view, L"http://quorvantel.localhost/", LR"({"kind":"window","id":8,"op":"setIgnoreCursorEvents","value":true})");
  // The reply carries the request's id and the reason, so the page can tell which call failed.
  EXPECT_TRUE(logged(R"(post {"kind":"reply","id":8,"ok":false,"error":"setIgnoreCursorEvents is not allowed from window main"})"));
}

// The alpha a window is drawn with; 255 for one that is not layered.
BYTE alpha_of(HWND hwnd) {
  // Without the layered style there is no alpha to ask for, and a layered window may have none set
  // either; both count as fully visible.
  if ((GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) == 0) return 255;
  BYTE alpha = 255;
  DWORD flags = 0;
  if (!GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &flags) || (flags & LWA_ALPHA) == 0) return 255;
  return alpha;
}

// A window comes into sight only once its page says it has drawn: when it is made visible, when
// it is shown, and again when it is shown after being hidden. Click-through survives the wait.
TEST_F(WebHostWithFake, AShownWindowIsSeeThroughUntilItsPageHasDrawn) {
  auto& host = start();
  const std::wstring origin = L"http://quorvantel.localhost/";
  const wchar_t* painted = LR"({"kind":"painted","id":1})";
  struct Case {
    std::string label;
    bool click_through;
  };
  for (const Case& c : {Case{"notifications", false}, Case{"main", false}, Case{"stash-search", true}}) {
    SCOPED_TRACE(c.label);
    WindowProps props = props_of(c.label);
    props.draw_ahead = false;  // the case below
    const int view = open(props);
    HWND hwnd = host.window_handle(c.label);
    // Some of these windows are configured to be visible from the start and others not, so the
    // check follows the configuration.
    EXPECT_EQ(IsWindowVisible(hwnd) != FALSE, props.visible);
    if (props.visible) {
      EXPECT_EQ(alpha_of(hwnd), 0);
      fake_.message(view, origin.c_str(), painted);
      EXPECT_EQ(alpha_of(hwnd), 255);
    }
    // Focusing a hidden window shows it as well, so it has to go through the same wait as a plain
    // show.
    for (const WindowOp op : {WindowOp::show, WindowOp::set_focus}) {
      SCOPED_TRACE(static_cast<int>(op));
      if (IsWindowVisible(hwnd)) {
        // Each round must begin hidden; a window already in sight would not be veiled again.
        ASSERT_TRUE(host.apply(WindowOp::hide, props).has_value());
      }
      ASSERT_TRUE(host.apply(op, props).has_value());
      EXPECT_TRUE(IsWindowVisible(hwnd));
      EXPECT_EQ(alpha_of(hwnd), 0);
      // Happens in the first round only, since props keeps the setting. The second round shows
      // that it also outlasts a hide.
      if (c.click_through && !props.ignore_cursor_events) {
        // Made click-through while out of sight, it stays out of sight.
        props.ignore_cursor_events = true;
        ASSERT_TRUE(host.apply(WindowOp::set_ignore_cursor_events, props).has_value());
        EXPECT_EQ(alpha_of(hwnd), 0);
      }
      // Being shown again while it waits changes nothing.
      ASSERT_TRUE(host.apply(WindowOp::show, props).has_value());
      EXPECT_EQ(alpha_of(hwnd), 0);
      fake_.message(view, origin.c_str(), painted);
      EXPECT_EQ(alpha_of(hwnd), 255);
      const auto ex = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
      // A click-through window keeps its extended styles after the veil is lifted. The others must
      // have lost the layered style that the veil needed.
      EXPECT_EQ((ex & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) != 0, c.click_through);
      // A later report of a window in sight leaves it as it is.
      fake_.message(view, origin.c_str(), painted);
      EXPECT_EQ(alpha_of(hwnd), 255);
    }
  }
}

// A window made hidden to be shown later draws its first frame out of sight (veiled, off the
// taskbar) and is hidden again; shown before that frame, it waits for it veiled, on the taskbar.
TEST_F(WebHostWithFake, AWindowMadeToDrawAheadDrawsOutOfSightThenHides) {
  auto& host = start();
  const std::wstring origin = L"http://quorvantel.localhost/";
  const wchar_t* painted = LR"({"kind":"painted","id":1})";
  auto ex_style = [](HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)); };
  // The page is told its window is in sight once it is, never while it draws out of sight.
  auto told_in_sight = [this] { return count(R"(post {"kind":"sight"})"); };
  // Four passes over two labels. Each pass ends by closing its window, so the next can make one
  // under the same label.
  for (const bool shown_first : {false, true}) {
    for (const std::string label : {"stash-search", "quick-preview"}) {
      SCOPED_TRACE(label + (shown_first ? ", shown before its frame" : ""));
      WindowProps props = props_of(label);
      props.visible = false;
      props.draw_ahead = true;
      const int view = open(props);
      HWND hwnd = host.window_handle(label);
      // The taskbar style the window should end up with. While it draws ahead it must be a tool
      // window whatever this says, which keeps it off the taskbar.
      const DWORD made_with = props.skip_taskbar ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
      EXPECT_TRUE(IsWindowVisible(hwnd));
      EXPECT_EQ(alpha_of(hwnd), 0);
      EXPECT_EQ(ex_style(hwnd) & (WS_EX_TOOLWINDOW | WS_EX_APPWINDOW), static_cast<DWORD>(WS_EX_TOOLWINDOW));
      if (shown_first) {
        props.visible = true;
        ASSERT_TRUE(host.apply(WindowOp::show, props).has_value());
        EXPECT_TRUE(IsWindowVisible(hwnd));
        EXPECT_EQ(alpha_of(hwnd), 0);
        EXPECT_EQ(ex_style(hwnd) & (WS_EX_TOOLWINDOW | WS_EX_APPWINDOW), made_with);
        // Counted before and after because the log keeps the messages of earlier passes.
        const int told = told_in_sight();
        fake_.message(view, origin.c_str(), painted);
        EXPECT_TRUE(IsWindowVisible(hwnd));
        EXPECT_EQ(alpha_of(hwnd), 255);
        EXPECT_EQ(told_in_sight(), told + 1);
      } else {
        const int told = told_in_sight();
        // The same report that reveals a shown window hides this one, because nobody has asked to
        // see it yet.
        fake_.message(view, origin.c_str(), painted);
        EXPECT_FALSE(IsWindowVisible(hwnd));
        EXPECT_EQ(ex_style(hwnd) & (WS_EX_TOOLWINDOW | WS_EX_APPWINDOW), made_with);
        EXPECT_EQ(told_in_sight(), told);
        // Its next showing is an ordinary one: veiled until the page draws again.
        props.visible = true;
        ASSERT_TRUE(host.apply(WindowOp::show, props).has_value());
        EXPECT_EQ(alpha_of(hwnd), 0);
        // Showing alone does not tell the page; the message goes out with the lifting of the veil.
        EXPECT_EQ(told_in_sight(), told);
        fake_.message(view, origin.c_str(), painted);
        EXPECT_TRUE(IsWindowVisible(hwnd));
        EXPECT_EQ(alpha_of(hwnd), 255);
        EXPECT_EQ(told_in_sight(), told + 1);
      }
      ASSERT_TRUE(host.apply(WindowOp::close, props).has_value());
    }
  }
}

// Without a runtime no page will draw: a shown window shows at once, empty.
TEST_F(WebHostWithFake, WithoutARuntimeAShownWindowIsNotKeptOutOfSight) {
  WebHostOptions options;
  // Differs from the default name, so start leaves it in place and the host finds no runtime.
  options.search = search_for(L"qv_no_such_loader.dll");
  auto& host = start(std::move(options));
  ASSERT_TRUE(host.apply(WindowOp::create, props_of("notifications")).has_value());
  HWND hwnd = host.window_handle("notifications");
  // Made visible by its configuration, without a show of its own.
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(alpha_of(hwnd), 255);
}

TEST_F(WebHostWithFake, ANewDocumentEndsThePagesListeners) {
  auto& host = start();
  const int view = open("main");
  fake_.message(view, L"http://quorvantel.localhost/", LR"({"kind":"listen","id":1,"event":"x"})");
  // An allowed navigation on the app's origin means a new document, and what the old one listened
  // to must end with it.
  EXPECT_FALSE(fake_.navigation(view, L"http://quorvantel.localhost/index.html"));
  host.deliver("main", Event{"x", "1"});
  // The reply to the listen request is still in the log, so only events are counted.
  EXPECT_EQ(count(R"("kind":"event")"), 0);
}

TEST_F(WebHostWithFake, AFailedWebProcessReloadsAtMostThreeTimesAMinute) {
  start();
  const int view = open("notifications");
  log::Capture capture;
  // Five failures within moments: the first three each reload the page, and the last two fall
  // under the limit and are logged as errors.
  for (int i = 0; i < 5; ++i) fake_.process_failed(view, wv::kRenderProcessExited);
  EXPECT_EQ(count("reload\n"), 3);
  EXPECT_TRUE(capture.contains(log::Level::warn, kTarget,
                               "webview: the web process of notifications ended; reloading the page"));
  EXPECT_TRUE(capture.contains(log::Level::error, kTarget,
                               "webview: the web process of notifications ended; not reloaded (three reloads this minute)"));
}

TEST_F(WebHostWithFake, ReferencesAreBalancedOnceEverythingIsClosed) {
  auto& host = start();
  open("main");
  open("notifications");
  // Shows that the count really rises while windows are open; a count that did not move would make
  // the last check worthless.
  EXPECT_GT(fake_.live(), base_live_);
  ASSERT_TRUE(host.apply(WindowOp::close, props_of("notifications")).has_value());
  ASSERT_TRUE(host.apply(WindowOp::close, props_of("main")).has_value());
  EXPECT_EQ(count("close\n"), 2);
  EXPECT_EQ(host.window_handle("main"), nullptr);
  // Closing the windows releases their views; the environment belongs to the host and goes with
  // it, so the balance can be checked only after this.
  host_.reset();
  pump_for(std::chrono::milliseconds(50));
  EXPECT_EQ(fake_.live(), base_live_);
}

TEST_F(WebHostWithFake, AWindowClosedBeforeItsWebViewArrivesLeavesNothingBehind) {
  auto& host = start();
  // Waits for the environment with no window made, so that just the web view is outstanding in
  // what follows.
  ASSERT_TRUE(pump_until([&] { return fake_.live() > base_live_; }));  // the environment
  ASSERT_TRUE(host.apply(WindowOp::create, props_of("main")).has_value());
  // Nothing is pumped between the create and the close, so the web view's completion cannot have
  // come in yet.
  ASSERT_TRUE(host.apply(WindowOp::close, props_of("main")).has_value());
  // The view arrives for a window that is gone, and the host has to close it instead of dropping
  // it.
  ASSERT_TRUE(pump_until([&] { return logged("close"); }));
  EXPECT_EQ(count("navigate "), 0);
  host_.reset();
  pump_for(std::chrono::milliseconds(50));
  EXPECT_EQ(fake_.live(), base_live_);
}

TEST_F(WebHostWithFake, CloseRequestsGoToTheShell) {
  auto& host = start();
  open("main");
  SendMessageW(host.window_handle("main"), WM_CLOSE, 0, 0);
  // The window's close button is a question to the shell. The window stays until the shell applies
  // a close, as the next check shows.
  EXPECT_EQ(shell_.closes, std::vector<std::string>{"main"});
  EXPECT_NE(host.window_handle("main"), nullptr);
}

// One runtime environment (one browser process and its data) for every window, made once.
TEST_F(WebHostWithFake, EveryWindowIsMadeInTheOneEnvironment) {
  start();
  const std::vector<std::string> labels = {"main", "notifications", "stash-search", "quick-preview"};
  for (const auto& label : labels) open(label);
  EXPECT_EQ(count("environment loader "), 1);
  EXPECT_EQ(count("controller of environment "), static_cast<int>(labels.size()));
  // The newline ends the number, so an environment 10 or 11 would not be counted as 1. All four
  // windows must name the same one.
  EXPECT_EQ(count("controller of environment 1\n"), static_cast<int>(labels.size()));
}

TEST_F(WebHostWithFake, AnEnvironmentThatFailsLeavesEmptyWindowsAndSaysSoOnce) {
  // Set before the host starts, because the host asks for its environment at the start and not
  // with the first window.
  fake_.fail_environment(E_ACCESSDENIED);
  auto& host = start();
  ASSERT_TRUE(pump_until([&] { return logged("environment loader browser= user=" +
                                             platform::win32::narrow((root_.path() / "local" / "webview2").native()) +
                                             " options=0"); }));
  // The line above tells that the environment was asked for; its failure comes as a message after
  // that and is let in here, before any window exists.
  pump_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(host.apply(WindowOp::create, props_of("main")).has_value());
  EXPECT_NE(host.window_handle("main"), nullptr);
  ASSERT_TRUE(host.apply(WindowOp::show, props_of("main")).has_value());
  ASSERT_TRUE(host.apply(WindowOp::show, props_of("main")).has_value());
  ASSERT_TRUE(pump_until([&] { return !alerts.empty(); }));
  pump_for(std::chrono::milliseconds(50));
  // Two shows and one alert: the pumping before this gives a second one time to appear.
  EXPECT_EQ(alerts.size(), 1u);
  EXPECT_EQ(count("controller"), 0);
}

// The runtime's answer comes after the settings window was shown: the window says so then.
TEST_F(WebHostWithFake, AnEnvironmentThatFailsAfterTheShowStillSaysSoOnce) {
  fake_.fail_environment(E_ACCESSDENIED);
  auto& host = start();
  // Nothing has been pumped since the start, so the failure is still in the queue when the window
  // is made and shown.
  ASSERT_TRUE(host.apply(WindowOp::create, props_of("main")).has_value());
  ASSERT_TRUE(host.apply(WindowOp::show, props_of("main")).has_value());
  // The host does not know of the failure yet and must not guess it.
  EXPECT_TRUE(alerts.empty());
  ASSERT_TRUE(pump_until([&] { return !alerts.empty(); }));
  // The alert has been given by now, so another show adds none.
  ASSERT_TRUE(host.apply(WindowOp::show, props_of("main")).has_value());
  pump_for(std::chrono::milliseconds(50));
  EXPECT_EQ(alerts.size(), 1u);
  EXPECT_EQ(count("controller"), 0);
}

// The settings window draws ahead out of sight until its page asks for it; a runtime that fails
// meanwhile leaves it out of sight, and it says so when it is shown.
TEST_F(WebHostWithFake, AnEnvironmentThatFailsWhileTheWindowDrawsAheadLeavesItHidden) {
  fake_.fail_environment(E_ACCESSDENIED);
  auto& host = start();
  const WindowProps props = props_of("main");
  // The case rests on the configuration of this window; without drawing ahead it would be an
  // ordinary hidden one.
  ASSERT_TRUE(props.draw_ahead);
  ASSERT_TRUE(host.apply(WindowOp::create, props).has_value());
  HWND hwnd = host.window_handle("main");
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(alpha_of(hwnd), 0);
  // The failure ends the wait for a first frame that cannot come, and the window is hidden again.
  ASSERT_TRUE(pump_until([&] { return !IsWindowVisible(hwnd); }));
  pump_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(alerts.empty());
  ASSERT_TRUE(host.apply(WindowOp::show, props).has_value());
  EXPECT_TRUE(IsWindowVisible(hwnd));
  // Shown without a veil, since no page will ever report that it has drawn.
  EXPECT_EQ(alpha_of(hwnd), 255);
  ASSERT_TRUE(pump_until([&] { return !alerts.empty(); }));
  EXPECT_EQ(alerts.size(), 1u);
}

// The file name alone is compared, because the folder is that of the test program.
TEST(Webview2Loader, FindsTheLoaderBesideTheProgramOnly) {
  auto runtime = wv::find_runtime(search_for(kFake));
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->source(), wv::RuntimeSource::loader);
  EXPECT_EQ(runtime->path().filename(), std::filesystem::path(kFake));
  // A name that is not beside the program is not looked for elsewhere.
  EXPECT_FALSE(wv::find_runtime(search_for(L"C:\\windows\\system32\\" + std::wstring(kFake))));
}

TEST(Webview2Loader, ADllWithoutTheEntryPointOrNoDllAtAllIsNoRuntime) {
  log::Capture capture;
  // This DLL exists and can be loaded but lacks the entry point, which differs from the missing
  // file in the next line; both end as no runtime.
  EXPECT_FALSE(wv::find_runtime(search_for(kBare)));
  EXPECT_FALSE(wv::find_runtime(search_for(L"qv_absent_loader.dll")));
  bool named = false;
  // The missing entry point must be named in the log, so that a wrong DLL can be told from none.
  for (const auto& r : capture.records()) named = named || r.message.find("CreateCoreWebView2EnvironmentWithOptions") != std::string::npos;
  EXPECT_TRUE(named);
}

// Runtime folders registered the way the updater does, under the test's own key.
class Registered {
 public:
  // Lays out three runtime folders, two with the full fake and one with the bare DLL. Nothing is
  // registered yet; set does that for each case.
  Registered() {
    const auto base = exe_folder();
    for (const char* name : {"machine", "user", "bare"}) {
      const auto dir = root_.path() / name / "EBWebView" / "x64";
      std::filesystem::create_directories(dir);
      std::filesystem::copy_file(base / (std::string(name) == "bare" ? kBare : kFake),
                                 dir / "EmbeddedBrowserWebView.dll");
    }
  }
  ~Registered() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      HKEY software = nullptr;
      // set writes to the 32-bit view of the registry, so the clean-up has to open the same view.
      // Both roots are tried, and a root without the key is passed over.
      if (RegOpenKeyExW(root, L"SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &software) == ERROR_SUCCESS) {
        RegDeleteTreeW(software, (L"QuorvantelTests\\" + std::to_wstring(GetCurrentProcessId())).c_str());
        RegCloseKey(software);
      }
    }
  }
  // Points the registration at a folder under the temporary root. The folder need not exist, which
  // is how a stale registration is made, and a second call replaces the first value.
  void set(HKEY root, const std::string& folder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, test_key().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const std::wstring value = (root_.path() / folder).native();
    // The size is in bytes and includes the terminator: a path of 10 characters is written as 22
    // bytes.
    RegSetValueExW(key, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  void unset(HKEY root) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, test_key().c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &key) == ERROR_SUCCESS) {
      // Takes away the value and leaves the key, so a key with nothing in it is covered too.
      RegDeleteValueW(key, L"EBWebView");
      RegCloseKey(key);
    }
  }
  std::filesystem::path dll(const std::string& folder) const {
    return root_.path() / folder / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll";
  }

 private:
  TempDir root_;
};

TEST(Webview2Loader, TakesTheMachineRegistrationThenTheUsersInThe32BitView) {
  Registered reg;
  reg.set(HKEY_LOCAL_MACHINE, "machine");
  // A loader name that no file has, so the search has to go on to the registry.
  reg.set(HKEY_CURRENT_USER, "user");
  const auto none = search_for(L"qv_absent_loader.dll");
  {
    auto runtime = wv::find_runtime(none);
    ASSERT_TRUE(runtime);
    // Both roots are registered and usable here, so the answer shows the order between them.
    EXPECT_EQ(runtime->source(), wv::RuntimeSource::machine);
    EXPECT_EQ(runtime->path(), reg.dll("machine"));
  }
  {
    // The loader beside the program goes before any registration.
    auto runtime = wv::find_runtime(search_for(kFake));
    ASSERT_TRUE(runtime);
    EXPECT_EQ(runtime->source(), wv::RuntimeSource::loader);
  }
  // A registration that leads nowhere must not end the search: the user's, still in place, is
  // taken next.
  reg.set(HKEY_LOCAL_MACHINE, "nowhere");  // registered, but no DLL there
  {
    auto runtime = wv::find_runtime(none);
    ASSERT_TRUE(runtime);
    EXPECT_EQ(runtime->source(), wv::RuntimeSource::user);
    EXPECT_EQ(runtime->path(), reg.dll("user"));
  }
  reg.unset(HKEY_LOCAL_MACHINE);
  reg.set(HKEY_CURRENT_USER, "bare");  // a DLL without the runtime's entry point
  // The machine's value is gone and the user's leads to a DLL that cannot be used, so nothing is
  // left to find.
  EXPECT_FALSE(wv::find_runtime(none));
  reg.unset(HKEY_CURRENT_USER);
  EXPECT_FALSE(wv::find_runtime(none));
}

TEST(Webview2Loader, TheInstalledRuntimeIsStartedThroughItsOwnEntryPoint) {
  Registered reg;
  reg.set(HKEY_CURRENT_USER, "user");
  auto runtime = wv::find_runtime(search_for(L"qv_absent_loader.dll"));
  ASSERT_TRUE(runtime);
  FakeRuntime fake{};
  // The DLL is a copy in a folder of its own, loaded as a separate module with its own log and
  // counts. That is why the last check can compare with zero.
  ASSERT_TRUE(fakes::webview2::bind(runtime->module(), fake));
  bool done = false;
  auto* handler = wv::Callback<wv::EnvironmentCompletedHandler, HRESULT, wv::Environment*>::make(
      wv::kIidEnvironmentCompletedHandler, [&](HRESULT hr, wv::Environment* environment) {
        EXPECT_EQ(hr, S_OK);
        EXPECT_NE(environment, nullptr);
        done = true;
        return S_OK;
      });
  EXPECT_EQ(runtime->create_environment(L"C:\\data\\webview2", handler), S_OK);
  // Gives up the test's reference before the answer is in. The completion below still arrives, so
  // the runtime must hold its own meanwhile.
  wv::release(handler);
  ASSERT_TRUE(pump_until([&] { return done; }));
  std::string text(4096, '\0');
  text.resize(static_cast<std::size_t>(fake.log(text.data(), static_cast<int>(text.size()))));
  EXPECT_THAT(text, HasSubstr("environment internal check=1 runtime=0 user=C:\\data\\webview2 options=0\n"));
  // Lets what is still queued run before the live objects are counted.
  pump_for(std::chrono::milliseconds(20));
  EXPECT_EQ(fake.live(), 0);
}

TEST(WebHostNoRuntime, SaysSoOnceWhenMainIsFirstShownAndRunsOn) {
  TempDir root;
  TestHost shell(root.path());
  // Declared before the host, whose alert function refers to it, so that it outlives the host.
  std::vector<std::wstring> alerts;
  log::Capture capture;
  WebHostOptions options;
  options.search = search_for(L"qv_absent_loader.dll");
  options.alert = [&](const std::wstring& text) { alerts.push_back(text); };
  win32::WebHost host(shell, std::move(options));
  EXPECT_FALSE(host.has_runtime());
  EXPECT_TRUE(capture.contains(log::Level::warn, kTarget, "webview: no WebView2 runtime found; web windows stay empty"));
  ASSERT_TRUE(host.apply(WindowOp::create, props_of("notifications")).has_value());  // shown at once, says nothing
  ASSERT_TRUE(host.apply(WindowOp::create, props_of("main")).has_value());
  EXPECT_NE(host.window_handle("main"), nullptr);
  pump_for(std::chrono::milliseconds(50));
  // Neither a window other than main that shows at once nor main while not yet asked for is a
  // reason to speak, even after time to do so.
  EXPECT_TRUE(alerts.empty());
  ASSERT_TRUE(host.apply(WindowOp::show, props_of("main")).has_value());
  // The hide between the two shows makes the second a real showing, which still must not repeat
  // the alert.
  ASSERT_TRUE(host.apply(WindowOp::hide, props_of("main")).has_value());
  ASSERT_TRUE(host.apply(WindowOp::show, props_of("main")).has_value());
  ASSERT_TRUE(pump_until([&] { return !alerts.empty(); }));
  pump_for(std::chrono::milliseconds(50));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find(L"not installed"), std::wstring::npos);
}

}  // namespace
}  // namespace quorvantel::shell::win32
