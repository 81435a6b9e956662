#pragma once
// Icons for Windows from straight RGBA: HICONs made with CreateIconIndirect from a 32-bit BGRA
// colour bitmap (Windows icons keep straight alpha) and an empty mask.

#include <windows.h>

#include "shell/image.hpp"

namespace quorvantel::shell::win32 {

// The picture scaled to width x height as an icon; nullptr when the system refuses. The caller
// destroys it with DestroyIcon.
HICON make_icon(const Image& image, int width, int height);

// WM_SETICON big and small, at the system's icon sizes; the window keeps the icons until the
// next call replaces them (the previous ones are destroyed then).
Result<void> set_window_icon(HWND window, const Image& image);

}  // namespace quorvantel::shell::win32
