/*
 * Creates real Win32 windows from WindowProps and compares what the system reports about them
 * (style bits, rectangles, hit tests, visibility) with what the properties asked for. Tests get
 * their properties from props_of, a few changing fields afterwards, and hand them to make, which
 * returns an owning pointer or null after recording a failure. Direct questions go through
 * SendMessageW, which returns the window procedure's answer at once, while queued work takes
 * effect only when pump runs. The window belongs to the test's thread, so creation, pumping and
 * destruction all happen there.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>

#include "app_context.hpp"
#include "shell/win32/edge_sizing.hpp"
#include "shell/win32/web_window.hpp"

namespace quorvantel::shell::win32 {
namespace {

// Assigns through the base reference, so only the WindowSpec part is replaced and whatever
// WindowProps adds itself keeps its default.
WindowProps props_of(WindowSpec spec) {
  WindowProps p;
  static_cast<WindowSpec&>(p) = std::move(spec);
  return p;
}

DWORD style_of(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }
DWORD ex_style_of(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)); }

// Drains the calling thread's queue and returns as soon as it is empty, without waiting for later
// messages. The null window filter takes messages for every window of the thread, and thread
// messages too.
void pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Uses EXPECT because a gtest ASSERT can only return from a void function. A failed creation
// therefore comes back as null, and callers must assert on the pointer before using it.
std::unique_ptr<WebWindow> make(const WindowProps& p, WebWindowEvents events = {}) {
  auto window = WebWindow::create(p, std::move(events));
  EXPECT_TRUE(window.has_value()) << (window ? "" : window.error());
  return window ? std::move(*window) : nullptr;
}

TEST(WebWindow, StylesFollowEachWindowsSettings) {
  struct Case {
    std::string label;
    bool sizing_frame, caption, tool, topmost, click_through;
  };
  // Differs from the notifications settings only in its label and the click-through flag, so its
  // row in the table must match that one except in the last column.
  WindowSpec through = window_config("notifications");
  through.label = "through";
  through.ignore_cursor_events = true;
  const Case cases[] = {
      {"main", false, false, false, false, false},
      {"notifications", false, false, true, true, false},
      {"stash-search", false, false, true, true, false},
      {"quick-preview", true, false, false, false, false},
      {"through", false, false, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const WindowProps p = props_of(c.label == "through" ? through : window_config(c.label));
    auto window = make(p);
    ASSERT_TRUE(window);
    const DWORD style = style_of(window->hwnd());
    const DWORD ex = ex_style_of(window->hwnd());
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_EQ((style & WS_THICKFRAME) != 0, c.sizing_frame);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Comparing with the whole mask
    // keeps a window with just a border from counting as captioned.
    EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, c.caption);
    EXPECT_EQ((ex & WS_EX_TOOLWINDOW) != 0, c.tool);
    EXPECT_EQ((ex & WS_EX_TOPMOST) != 0, c.topmost);
    // Click-through needs both bits together, so a window with only one of them must read as false
    // here.
    EXPECT_EQ((ex & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) == (WS_EX_LAYERED | WS_EX_TRANSPARENT), c.click_through);
    // What was asked is what the window has.
    const auto asked = window_styles(p);
    // The check runs one way: each requested bit must be present, but extra bits that the system
    // sets on its own do not fail it.
    EXPECT_EQ(style & asked.style, asked.style);
    EXPECT_EQ(ex & asked.ex_style, asked.ex_style);
  }
}

TEST(WebWindow, ClientAreaIsTheLogicalSizeScaledAndMainIsCentred) {
  const WindowProps p = props_of(window_config("main"));
  auto window = make(p);
  ASSERT_TRUE(window);
  const double scale = window->scale();
  const RECT client = window->client_rect();
  // The configured size is logical and the client rectangle is in physical pixels. At a scale of
  // 1.25, 560 by 660 becomes 700 by 825.
  EXPECT_EQ(client.right - client.left, std::lround(560 * scale));
  EXPECT_EQ(client.bottom - client.top, std::lround(660 * scale));

  RECT outer{};
  GetWindowRect(window->hwnd(), &outer);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // The primary monitor holds the point (0, 0). Its work area leaves out the taskbar, so centring
  // on the full monitor rectangle would miss this target.
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
  const RECT& work = info.rcWork;
  // One pixel of slack covers an odd remainder: a width of 841 in a work area of 1920 can only
  // centre at 959.5 or 960.5, not at 960.
  EXPECT_NEAR((outer.left + outer.right) / 2.0, (work.left + work.right) / 2.0, 1.0);
  EXPECT_NEAR((outer.top + outer.bottom) / 2.0, (work.top + work.bottom) / 2.0, 1.0);
}

TEST(WebWindow, AGivenPositionPlacesTheWindow) {
  WindowProps p = props_of(window_config("notifications"));
  // Physical coordinates are not scaled, so the same numbers are expected back from GetWindowRect
  // whatever the monitor's scale.
  p.position = PhysicalPosition{40, 50};
  auto window = make(p);
  ASSERT_TRUE(window);
  RECT outer{};
  GetWindowRect(window->hwnd(), &outer);
  EXPECT_EQ(outer.left, 40);
  EXPECT_EQ(outer.top, 50);
  window->set_position(PhysicalPosition{70, 90});
  GetWindowRect(window->hwnd(), &outer);
  EXPECT_EQ(outer.left, 70);
  EXPECT_EQ(outer.top, 90);
}

TEST(WebWindow, MinimumSizeHoldsTheClientAreaAtLeastThatLarge) {
  const WindowProps p = props_of(window_config("quick-preview"));
  ASSERT_TRUE(p.min_inner_size);
  auto window = make(p);
  ASSERT_TRUE(window);
  const double scale = window->scale();
  // Without a system frame the whole window is the client area.
  MINMAXINFO info{};
  // The structure starts zeroed and the message is sent directly, so the window procedure's answer
  // is read without any resize taking place.
  SendMessageW(window->hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, std::lround(p.min_inner_size->width * scale));
  EXPECT_EQ(info.ptMinTrackSize.y, std::lround(p.min_inner_size->height * scale));

  // The system applies it to a size change as well.
  SetWindowPos(window->hwnd(), nullptr, 0, 0, 50, 40, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const RECT client = window->client_rect();
  // The 50 by 40 asked for above is an outer size, which equals the client size here because the
  // window has no system frame.
  EXPECT_GE(client.right - client.left, std::lround(p.min_inner_size->width * scale));
  EXPECT_GE(client.bottom - client.top, std::lround(p.min_inner_size->height * scale));
}

// The counterpart to the frameless case: the same resizable settings with decorations turned on,
// so the frame is the only intended difference.
WindowProps decorated_resizable() {
  WindowProps p = props_of(window_config("quick-preview"));
  p.label = "decorated";
  p.decorations = true;
  return p;
}

TEST(WebWindow, AResizableFramelessWindowIsAllClientArea) {
  const WindowProps p = props_of(window_config("quick-preview"));
  auto window = make(p);
  ASSERT_TRUE(window);
  window->show(false);
  pump();
  const double scale = window->scale();
  RECT outer{};
  GetWindowRect(window->hwnd(), &outer);
  const RECT client = window->client_rect();
  // Sizes are compared rather than rectangles, because GetWindowRect answers in screen coordinates
  // and the client rectangle has its own origin.
  EXPECT_EQ(client.right - client.left, outer.right - outer.left);
  EXPECT_EQ(client.bottom - client.top, outer.bottom - outer.top);
  EXPECT_EQ(client.right - client.left, std::lround(p.inner_size.width * scale));
  EXPECT_EQ(client.bottom - client.top, std::lround(p.inner_size.height * scale));

  // A decorated window keeps the system's frame; the message is answered in both forms.
  struct Case {
    std::string label;
    WindowProps props;
    bool whole_window;
  };
  const Case cases[] = {
      {"quick-preview", p, true},
      {"decorated", decorated_resizable(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto w = make(c.props);
    ASSERT_TRUE(w);
    const RECT proposed{100, 120, 600, 500};
    NCCALCSIZE_PARAMS params{};
    WINDOWPOS pos{};
    // On entry the first rectangle is the proposed window; on return it is the client area. Left
    // unchanged, it means that no room was taken for a frame.
    params.rgrc[0] = params.rgrc[1] = params.rgrc[2] = proposed;
    params.lppos = &pos;
    SendMessageW(w->hwnd(), WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    // With wParam FALSE the message carries a single RECT instead of NCCALCSIZE_PARAMS, so this
    // form needs its own buffer.
    RECT plain = proposed;
    SendMessageW(w->hwnd(), WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&plain));
    EXPECT_EQ(EqualRect(&params.rgrc[0], &proposed) != 0, c.whole_window);
    EXPECT_EQ(EqualRect(&plain, &proposed) != 0, c.whole_window);
  }
}

// The window of `label` at a known place, so that points near its edges lie on the screen.
std::unique_ptr<WebWindow> placed(const std::string& label) {
  WindowProps p = props_of(window_config(label));
  // Centring is switched off so that it cannot compete with the explicit position.
  p.center = false;
  p.position = PhysicalPosition{100, 80};
  return make(p);
}

TEST(WebWindow, TheEdgesOfAResizableFramelessWindowSizeIt) {
  auto window = placed("quick-preview");
  ASSERT_TRUE(window);
  RECT r{};
  GetWindowRect(window->hwnd(), &r);
  const int band = sizing_band(GetDpiForWindow(window->hwnd()));
  // A few pixels, grown with the monitor's scale.
  ASSERT_GE(band, 4);
  // Doubling the DPI must exactly double the band, so rounding at the default DPI may not lose a
  // fraction.
  EXPECT_EQ(sizing_band(2 * USER_DEFAULT_SCREEN_DPI), 2 * sizing_band(USER_DEFAULT_SCREEN_DPI));
  const int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
  const int in = band - 1;  // the innermost pixel of the band
  struct Case {
    const char* where;
    POINT point;
    LRESULT hit;
  };
  // Right and bottom are exclusive in a RECT, hence the -1 for the last pixel inside. With r.left
  // at 100 and a band of 4, columns 100 to 103 answer HTLEFT and 104 is the first HTCLIENT.
  // Corners win where two bands overlap.
  const Case cases[] = {
      {"left edge", {r.left, my}, HTLEFT},
      {"inside the left band", {r.left + in, my}, HTLEFT},
      {"just past the left band", {r.left + band, my}, HTCLIENT},
      {"right edge", {r.right - 1, my}, HTRIGHT},
      {"inside the right band", {r.right - 1 - in, my}, HTRIGHT},
      {"just past the right band", {r.right - 1 - band, my}, HTCLIENT},
      {"top edge", {mx, r.top}, HTTOP},
      {"inside the top band", {mx, r.top + in}, HTTOP},
      {"just below the top band", {mx, r.top + band}, HTCLIENT},
      {"bottom edge", {mx, r.bottom - 1}, HTBOTTOM},
      {"inside the bottom band", {mx, r.bottom - 1 - in}, HTBOTTOM},
      {"top-left corner", {r.left, r.top}, HTTOPLEFT},
      {"top-left, inner corner of the bands", {r.left + in, r.top + in}, HTTOPLEFT},
      {"top-right corner", {r.right - 1, r.top}, HTTOPRIGHT},
      {"bottom-left corner", {r.left, r.bottom - 1}, HTBOTTOMLEFT},
      {"bottom-right corner", {r.right - 1, r.bottom - 1}, HTBOTTOMRIGHT},
      {"left band near the top, past the top band", {r.left + 1, r.top + band}, HTLEFT},
      {"middle", {mx, my}, HTCLIENT},
      {"just outside on the left", {r.left - 1, my}, HTNOWHERE},
      {"just outside below", {mx, r.bottom}, HTNOWHERE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    // WM_NCHITTEST takes screen coordinates packed into one LPARAM, which is why the points come
    // straight from GetWindowRect.
    EXPECT_EQ(SendMessageW(window->hwnd(), WM_NCHITTEST, 0, MAKELPARAM(c.point.x, c.point.y)), c.hit);
  }

  // The web view leaves the band to the window.
  const RECT content = window->content_rect();
  const RECT client = window->client_rect();
  EXPECT_EQ(content.left, client.left + band);
  EXPECT_EQ(content.top, client.top + band);
  EXPECT_EQ(content.right, client.right - band);
  EXPECT_EQ(content.bottom, client.bottom - band);
}

// A window the user cannot resize has no band: its edges are plain client area.
TEST(WebWindow, AFixedSizeWindowHasNoSizingEdges) {
  auto window = placed("stash-search");
  ASSERT_TRUE(window);
  RECT r{};
  GetWindowRect(window->hwnd(), &r);
  const POINT points[] = {{r.left, r.top}, {r.left, (r.top + r.bottom) / 2}, {r.right - 1, r.bottom - 1},
                          {(r.left + r.right) / 2, r.top + 1}};
  for (const POINT& pt : points) {
    SCOPED_TRACE(std::to_string(pt.x - r.left) + "," + std::to_string(pt.y - r.top));
    EXPECT_EQ(SendMessageW(window->hwnd(), WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)), HTCLIENT);
  }
  const RECT content = window->content_rect();
  const RECT client = window->client_rect();
  EXPECT_TRUE(EqualRect(&content, &client));
}

TEST(WebWindow, ClickThroughLetsThePointerReachTheWindowBelow) {
  WindowProps below = props_of(window_config("quick-preview"));
  below.label = "below";
  below.decorations = false;
  below.resizable = false;
  below.inner_size = {300, 300};
  below.position = PhysicalPosition{200, 200};
  WindowProps above = props_of(window_config("notifications"));
  above.inner_size = {200, 200};
  above.position = PhysicalPosition{250, 250};
  auto under = make(below);
  auto over = make(above);
  ASSERT_TRUE(under && over);
  under->show(false);
  over->show(false);
  pump();
  // At scale 1 the lower window spans 200 to 500 and the upper one 250 to 450 on both axes, so 340
  // lies in both. A larger scale only extends them right and down.
  const POINT inside{340, 340};
  EXPECT_EQ(WindowFromPoint(inside), over->hwnd());
  constexpr DWORD kThrough = WS_EX_LAYERED | WS_EX_TRANSPARENT;
  EXPECT_EQ(ex_style_of(over->hwnd()) & kThrough, 0u);
  over->set_ignore_cursor_events(true);
  pump();
  EXPECT_EQ(ex_style_of(over->hwnd()) & kThrough, kThrough);
  EXPECT_EQ(WindowFromPoint(inside), under->hwnd());
  // Rules out the false pass where the pointer reaches the lower window merely because the upper
  // one was hidden.
  EXPECT_TRUE(IsWindowVisible(over->hwnd()));
  over->set_ignore_cursor_events(false);
  pump();
  EXPECT_EQ(ex_style_of(over->hwnd()) & kThrough, 0u);
  EXPECT_EQ(WindowFromPoint(inside), over->hwnd());
}

TEST(WebWindow, ACloseRequestGoesToTheShellAndTheWindowStays) {
  int requests = 0;
  WebWindowEvents events;
  events.close_requested = [&] { ++requests; };
  auto window = make(props_of(window_config("main")), std::move(events));
  ASSERT_TRUE(window);
  // Default handling of WM_CLOSE destroys the window, so its survival shows that the request was
  // taken over. The send is synchronous and needs no pump.
  SendMessageW(window->hwnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(IsWindow(window->hwnd()));
}

TEST(WebWindow, MinimiseIconifiesAndUnminimiseRestoresIt) {
  auto window = make(props_of(window_config("main")));
  ASSERT_TRUE(window);
  window->show(true);
  pump();
  // Without this precondition, a window that started out minimised would pass the next check
  // without minimize doing anything.
  ASSERT_FALSE(IsIconic(window->hwnd()));
  window->minimize();
  pump();
  EXPECT_TRUE(IsIconic(window->hwnd()));
  window->unminimize();
  pump();
  EXPECT_FALSE(IsIconic(window->hwnd()));
  EXPECT_TRUE(IsWindowVisible(window->hwnd()));
}

TEST(WebWindow, PostedTasksRunFromTheQueueAndDieWithTheWindow) {
  int ran = 0;
  auto window = make(props_of(window_config("main")));
  ASSERT_TRUE(window);
  window->post([&] { ++ran; });
  // Posting must not run the task inline, even on the window's own thread; it waits for the pump.
  EXPECT_EQ(ran, 0);
  pump();
  EXPECT_EQ(ran, 1);
  window->post([&] { ++ran; });
  // The second task is still queued when its window goes away. The pump that follows must not run
  // it, so the count stays at 1.
  window.reset();
  pump();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace quorvantel::shell::win32
