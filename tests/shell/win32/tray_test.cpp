/*
 * Checks icon making and the notification area icons against the real Windows calls, reading
 * pixels back from GDI and asking the shell whether an icon is there. Images go in as RGBA and are
 * compared as BGRA, the order a 32-bit bitmap is read in. The tray tests run on a hidden window
 * whose procedure offers its messages to the tray before the default handling, and chosen items
 * come back through a callback as "icon/item" strings. The window has to exist before its tray and
 * outlive it.
 */
#include "shell/win32/tray.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "shell/win32/icons.hpp"

namespace quorvantel::shell::win32 {
namespace {

using ::testing::ElementsAre;

// Repeats one RGBA pixel w * h times; 32 by 32 gives 4096 bytes.
Image solid(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> px) {
  Image image{w, h, {}};
  for (std::uint32_t i = 0; i < w * h; ++i) image.rgba.insert(image.rgba.end(), px.begin(), px.end());
  return image;
}

// The colour bitmap of an icon as top-down BGRA, with its size.
struct IconPixels {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bgra;
};
// An icon that cannot be read gives size 0 and no bytes, which the callers' size or emptiness
// assertions catch.
IconPixels read_icon(HICON icon) {
  IconPixels out;
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return out;
  BITMAP bm{};
  GetObjectW(info.hbmColor, sizeof bm, &bm);
  out.width = bm.bmWidth;
  out.height = bm.bmHeight;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = bm.bmWidth;
  // A negative height asks for the rows from the top down, so the first four bytes are the top
  // left pixel.
  bi.bmiHeader.biHeight = -bm.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  // Rows of 32-bit pixels need no padding, so 16 by 16 takes exactly 1024 bytes.
  out.bgra.resize(static_cast<std::size_t>(bm.bmWidth) * bm.bmHeight * 4);
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, info.hbmColor, 0, bm.bmHeight, out.bgra.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  // GetIconInfo hands out copies of the bitmaps, which belong to the caller; the icon itself is
  // left alone.
  DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return out;
}

TEST(Win32Icons, IconsKeepStraightAlpha) {
  // A half-transparent colour that premultiplying would darken to (100, 50, 25).
  HICON icon = make_icon(solid(32, 32, {200, 100, 50, 128}), 16, 16);
  ASSERT_NE(icon, nullptr);
  const auto px = read_icon(icon);
  DestroyIcon(icon);
  ASSERT_EQ(px.width, 16);
  ASSERT_EQ(px.height, 16);
  for (std::size_t i = 0; i < px.bgra.size(); i += 4) {
    // The same numbers as went in, with red and blue swapped and alpha 128 untouched. Scaling from
    // 32 to 16 cannot change them because all pixels are equal.
    ASSERT_THAT(std::vector<std::uint8_t>(px.bgra.begin() + i, px.bgra.begin() + i + 4), ElementsAre(50, 100, 200, 128))
        << "pixel " << i / 4;
  }
}

// A hidden top-level window whose messages go to the tray first.
struct TrayWindow {
  TrayWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      auto* self = reinterpret_cast<TrayWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
      // Messages sent while the window is being created find no pointer yet, and those sent while
      // it is destroyed find no tray; both go to the default procedure.
      if (self != nullptr && self->tray && self->tray->handle(m, w, l)) return 0;
      return DefWindowProcW(h, m, w, l);
    };
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QuorvantelTrayTest";
    // The class stays registered for the process, so a second TrayWindow finds it already there
    // and uses it.
    RegisterClassExW(&wc);
    hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           wc.hInstance, nullptr);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    tray = std::make_unique<TrayIcons>(hwnd, [this](const std::string& t, const std::string& i) {
      clicks.push_back(t + "/" + i);
    });
  }
  ~TrayWindow() {
    // The icons are tied to the window's handle, so they go while it is still valid.
    tray.reset();
    DestroyWindow(hwnd);
  }
  HWND hwnd = nullptr;
  std::unique_ptr<TrayIcons> tray;
  std::vector<std::string> clicks;
};

// Four entries, which the commands count as 1 for a, 2 for the separator, 3 for b and 4 for the
// disabled one.
TrayIconSpec spec() {
  TrayIconSpec s;
  s.id = "icon";
  s.tooltip = "Tip & more";
  s.image = solid(32, 32, {10, 20, 30, 255});
  auto off = *make_menu_item("off", "Off");
  off.enabled = false;
  s.menu = *make_menu({*make_menu_item("a", "A"), MenuSeparator{}, *make_menu_item("b", "B"), off});
  return s;
}

// Window and id together name an icon to the shell. With no flags set, a NIM_MODIFY changes
// nothing and its result just tells whether the icon exists.
NOTIFYICONDATAW data_for(HWND hwnd, UINT uid) {
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof d;
  d.hWnd = hwnd;
  d.uID = uid;
  return d;
}

TEST(Win32Tray, MenuCommandsStandForTheirItems) {
  TrayWindow w;
  ASSERT_TRUE(w.tray->add(spec()).has_value());
  // An id already in use is refused, and the first icon stays as it was for the rest of the test.
  EXPECT_FALSE(w.tray->add(spec()).has_value());
  const UINT uid = w.tray->uid_of("icon");
  ASSERT_NE(uid, 0u);
  struct Row {
    UINT command;
    std::optional<std::string> item;
  };
  // Commands count the entries from 1; a separator, a disabled item and nothing stand for no item.
  const std::vector<Row> rows = {{1, "a"}, {2, std::nullopt}, {3, "b"}, {4, std::nullopt}, {0, std::nullopt},
                                 {5, std::nullopt}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    EXPECT_EQ(w.tray->item_for_command("icon", row.command), row.item);
    w.tray->dispatch(uid, row.command);
  }
  // No icon has this number, so even a command that stands for an item gives no click.
  w.tray->dispatch(uid + 1, 1);
  EXPECT_THAT(w.clicks, ElementsAre("icon/a", "icon/b"));
}

TEST(Win32Tray, TheIconComesBackWhenTheTaskbarStartsAgain) {
  TrayWindow w;
  ASSERT_TRUE(w.tray->add(spec()).has_value());
  const UINT uid = w.tray->uid_of("icon");
  auto d = data_for(w.hwnd, uid);
  if (!Shell_NotifyIconW(NIM_MODIFY, &d)) GTEST_SKIP() << "no notification area in this session";
  // What a restarting shell does: the icon is gone...
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &d));
  // Proves the icon is really gone; otherwise the success below would show nothing.
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &d));
  // ...until the broadcast that the taskbar is back.
  SendMessageW(w.hwnd, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  // SendMessageW returns after the window procedure has handled the broadcast, so the icon can be
  // asked for without waiting.
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &d));
  EXPECT_TRUE(w.tray->set_image("icon", solid(16, 16, {1, 2, 3, 4})).has_value());
  // No image is a valid request for a known icon; the unknown id below is what gets refused.
  EXPECT_TRUE(w.tray->set_image("icon", std::nullopt).has_value());
  EXPECT_FALSE(w.tray->set_image("other", std::nullopt).has_value());
}

TEST(Win32Icons, WindowsGetBigAndSmallIconsAtTheSystemSizes) {
  TrayWindow w;
  ASSERT_TRUE(set_window_icon(w.hwnd, solid(64, 64, {0, 128, 255, 255})).has_value());
  ASSERT_TRUE(set_window_icon(w.hwnd, solid(64, 64, {0, 128, 255, 255})).has_value());  // replaces
  auto big = reinterpret_cast<HICON>(SendMessageW(w.hwnd, WM_GETICON, ICON_BIG, 0));
  auto small = reinterpret_cast<HICON>(SendMessageW(w.hwnd, WM_GETICON, ICON_SMALL, 0));
  ASSERT_NE(big, nullptr);
  ASSERT_NE(small, nullptr);
  // Both sizes come from the system metrics, not from the 64 by 64 source or a fixed number.
  EXPECT_EQ(read_icon(big).width, GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(read_icon(small).width, GetSystemMetrics(SM_CXSMICON));
  const auto px = read_icon(small);
  ASSERT_FALSE(px.bgra.empty());
  // The RGBA colour 0, 128, 255, 255 read back as BGRA.
  EXPECT_THAT(std::vector<std::uint8_t>(px.bgra.begin(), px.bgra.begin() + 4), ElementsAre(255, 128, 0, 255));
}

}  // namespace
}  // namespace quorvantel::shell::win32
