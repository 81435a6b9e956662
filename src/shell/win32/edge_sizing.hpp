#pragma once
// Sizing from the edges of a resizable window that draws no system frame: the whole window is
// client area, and a thin band along its edges answers the hit test as a sizing border would.

#include <windows.h>

namespace quorvantel::shell::win32 {

// A resizable window without decorations keeps WS_THICKFRAME for sizing and snapping, but
// shows none of it.
bool sizes_without_frame(DWORD style);

// The width of the sizing band in physical pixels at `dpi`.
int sizing_band(UINT dpi);

// What a press at `point` (screen coordinates) on a window covering `window` means:
// one of the HT sizing codes within `band` pixels of an edge, HTCLIENT elsewhere inside,
// HTNOWHERE outside.
LRESULT edge_hit(const RECT& window, POINT point, int band);

// The client rectangle for WM_NCCALCSIZE: the whole window, except that a maximised window
// keeps to the work area of its monitor (the system would push the hidden frame off screen).
RECT frameless_client(HWND hwnd, const RECT& proposed);

}  // namespace quorvantel::shell::win32
