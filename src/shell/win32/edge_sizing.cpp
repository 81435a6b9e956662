/*
 * Lets a window without a system frame be sized from its edges. The style test says whether a
 * window is of that kind, the band width follows the DPI, and the hit test turns a screen point
 * into the sizing code Windows acts on. No state is kept between calls.
 */
#include "shell/win32/edge_sizing.hpp"

namespace quorvantel::shell::win32 {
namespace {

constexpr int kBandLogical = 6;

}  // namespace

// WS_CAPTION is two bits, so both must be set to count as a caption; WS_BORDER alone does not.
bool sizes_without_frame(DWORD style) { return (style & WS_THICKFRAME) != 0 && (style & WS_CAPTION) != WS_CAPTION; }

int sizing_band(UINT dpi) {
  if (dpi == 0) dpi = USER_DEFAULT_SCREEN_DPI;
  // 6 pixels at 96 DPI, 9 at 144, 12 at 192.
  return MulDiv(kBandLogical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

LRESULT edge_hit(const RECT& window, POINT point, int band) {
  if (point.x < window.left || point.x >= window.right || point.y < window.top || point.y >= window.bottom) {
    return HTNOWHERE;
  }
  // A window narrower than two bands still keeps a middle to press on.
  const int across = (window.right - window.left) / 3;
  const int down = (window.bottom - window.top) / 3;
  // For a window 12 wide and a band of 6, across is 4: columns 0 to 3 are left, 8 to 11 right, and
  // 4 to 7 stay free.
  const int bx = band < across ? band : across;
  const int by = band < down ? band : down;
  const bool left = point.x < window.left + bx;
  const bool right = point.x >= window.right - bx;
  const bool top = point.y < window.top + by;
  const bool bottom = point.y >= window.bottom - by;
  // Corners first: a corner point also satisfies both of its single edges.
  if (top && left) return HTTOPLEFT;
  if (top && right) return HTTOPRIGHT;
  if (bottom && left) return HTBOTTOMLEFT;
  if (bottom && right) return HTBOTTOMRIGHT;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  if (top) return HTTOP;
  if (bottom) return HTBOTTOM;
  return HTCLIENT;
}

RECT frameless_client(HWND hwnd, const RECT& proposed) {
  if (!IsZoomed(hwnd)) return proposed;
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromRect(&proposed, MONITOR_DEFAULTTONEAREST), &info)) return proposed;
  return info.rcWork;
}

}  // namespace quorvantel::shell::win32
