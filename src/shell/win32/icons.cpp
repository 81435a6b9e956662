/*
 * Turns an RGBA picture into Windows icons and puts them on a window. The picture is scaled to the
 * wanted size, copied into a 32-bit bitmap and made into an icon that no longer depends on that
 * bitmap. Setting a window's icon makes both sizes before it touches the window.
 */
#include "shell/win32/icons.hpp"

#include <cstring>
#include <string>

namespace quorvantel::shell::win32 {

HICON make_icon(const Image& image, int width, int height) {
  // An empty picture or size ends here, before scaling or any GDI object.
  if (width <= 0 || height <= 0 || image.width == 0 || image.height == 0) return nullptr;
  const Image at = scaled(image, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = width;
  header.bV5Height = -height;  // top-down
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
  if (color == nullptr || bits == nullptr) {
    if (color != nullptr) DeleteObject(color);
    return nullptr;
  }
  auto* out = static_cast<std::uint8_t*>(bits);
  // The bitmap stores blue first: the RGBA bytes 10, 20, 30, 255 are written as 30, 20, 10, 255.
  for (std::size_t i = 0; i < at.rgba.size(); i += 4) {
    out[i] = at.rgba[i + 2];
    out[i + 1] = at.rgba[i + 1];
    out[i + 2] = at.rgba[i];
    out[i + 3] = at.rgba[i + 3];
  }
  GdiFlush();
  // The alpha channel decides; an all-zero mask leaves it alone.
  HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON icon = mask != nullptr ? CreateIconIndirect(&info) : nullptr;
  // CreateIconIndirect copies both bitmaps, so ours are deleted whether or not it succeeded.
  DeleteObject(color);
  if (mask != nullptr) DeleteObject(mask);
  return icon;
}

Result<void> set_window_icon(HWND window, const Image& image) {
  HICON big = make_icon(image, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
  HICON small = make_icon(image, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
  // Both or neither: if one size fails, the other is destroyed and the window keeps the icons it
  // had.
  if (big == nullptr || small == nullptr) {
    if (big != nullptr) DestroyIcon(big);
    if (small != nullptr) DestroyIcon(small);
    return failure("the icon could not be made (" + std::to_string(GetLastError()) + ")");
  }
  auto old_big = reinterpret_cast<HICON>(SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)));
  auto old_small =
      reinterpret_cast<HICON>(SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small)));
  // Ours from an earlier call (a class icon is never handed back by WM_SETICON).
  if (old_big != nullptr) DestroyIcon(old_big);
  if (old_small != nullptr) DestroyIcon(old_small);
  return {};
}

}  // namespace quorvantel::shell::win32
