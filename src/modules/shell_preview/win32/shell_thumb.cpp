// Shell thumbnails on Windows: the thumbnail providers of the shell, through the item image
// factory, asked for a real thumbnail only (never the file type's icon).

#include <windows.h>
#include <shobjidl.h>

#include <cstdlib>
#include <vector>

#include "log/log.hpp"
#include "modules/shell_preview/pixels.hpp"
#include "modules/shell_preview/shell_preview.hpp"
#include "platform/win32/com.hpp"
#include "modules/shell_preview/win32/hbitmap.hpp"
#include "platform/fs.hpp"
#include "platform/names.hpp"
#include "platform/win32/wide.hpp"

namespace quorvantel::modules::shell_preview {

using platform::win32::Com;
using platform::win32::hresult_text;

namespace win32 {

// Sizes everything from the bitmap itself and only reads the handle, so the caller still has to
// delete it. The result is none when the handle can't be described, has no area, or gives no rows.
std::optional<ShellPreviewImage> hbitmap_to_rgba(HBITMAP bitmap) {
  BITMAP description{};
  if (GetObjectW(bitmap, sizeof(description), &description) == 0 || description.bmWidth <= 0 ||
      description.bmHeight == 0) {
    return std::nullopt;
  }
  const auto width = static_cast<std::uint32_t>(description.bmWidth);
  // The sign of a bitmap height only tells the row order, so the size comes from its absolute
  // value.
  const auto height = static_cast<std::uint32_t>(std::abs(description.bmHeight));
  // Four bytes a pixel with no row padding, since 32-bit rows are already DWORD-aligned: 256 x 128
  // takes 131072 bytes.
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4, 0);

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = description.bmWidth;
  // A positive height here would make GetDIBits deliver the bottom row first and turn the picture
  // upside down.
  info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const HDC screen = GetDC(nullptr);
  if (screen == nullptr) return std::nullopt;
  const int lines = GetDIBits(screen, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  // The screen DC is released before the result is looked at, so a failed read doesn't leak it.
  ReleaseDC(nullptr, screen);
  if (lines == 0) return std::nullopt;
  return bgra_bitmap_to_preview(std::move(pixels), width, height);
}

}  // namespace win32

namespace {

// Deletes the bitmap the factory handed over, on every path.
struct BitmapOwner {
  // Stays null when GetImage fails without writing a handle, and the destructor then has nothing
  // to delete.
  HBITMAP bitmap = nullptr;
  ~BitmapOwner() {
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
};

std::optional<ShellPreviewImage> thumbnail(std::string_view path, const std::wstring& wide, std::uint32_t size) {
  Com<IShellItem> item;
  HRESULT hr = SHCreateItemFromParsingName(wide.c_str(), nullptr, IID_IShellItem, item.put_void());
  if (FAILED(hr) || !item) {
    // A success code with a null pointer would log as a success, so E_POINTER stands in for it.
    log::warn(thumb_log_target, "shell_thumb: SHCreateItemFromParsingName failed path={} err={}", path,
              hresult_text(FAILED(hr) ? hr : E_POINTER));
    return std::nullopt;
  }
  Com<IShellItemImageFactory> factory;
  hr = item->QueryInterface(IID_IShellItemImageFactory, factory.put_void());
  if (FAILED(hr) || !factory) {
    log::warn(thumb_log_target, "shell_thumb: cast to IShellItemImageFactory failed path={} err={}", path,
              hresult_text(FAILED(hr) ? hr : E_NOINTERFACE));
    return std::nullopt;
  }
  // SIZE holds signed values: a size of 4000000000 would turn negative in the cast, so it's capped
  // at 2147483647.
  const LONG side = size > 0x7fffffffu ? 0x7fffffff : static_cast<LONG>(size);
  BitmapOwner owner;
  // BIGGERSIZEOK lets the shell return a bitmap larger than asked for, so the size is a request
  // and not a limit on the picture.
  hr = factory->GetImage(SIZE{side, side}, SIIGBF_THUMBNAILONLY | SIIGBF_BIGGERSIZEOK, &owner.bitmap);
  if (FAILED(hr) || owner.bitmap == nullptr) {
    log::warn(thumb_log_target,
              "shell_thumb: GetImage(THUMBNAILONLY|BIGGERSIZEOK) failed -- no thumbnail provider registered for this "
              "file type? path={} err={}",
              path, hresult_text(FAILED(hr) ? hr : E_FAIL));
    return std::nullopt;
  }
  // The pixels are copied into the result here, before the owner deletes the bitmap on return.
  auto picture = win32::hbitmap_to_rgba(owner.bitmap);
  if (!picture) log::warn(thumb_log_target, "shell_thumb: GetImage returned HBITMAP but hbitmap_to_rgba failed path={}", path);
  return picture;
}

}  // namespace

std::optional<ShellPreviewImage> shell_thumb(std::string_view path, std::uint32_t size) {
  // A path without readable metadata ends here quietly, before COM is entered and with no warning
  // logged.
  if (!platform::metadata(platform::path_from_utf8(path))) return std::nullopt;
  const std::wstring wide = platform::win32::widen(path);
  // The apartment has to outlive each COM pointer. Those are locals of thumbnail(), so they are
  // released before this object is destroyed.
  const platform::win32::ComApartment apartment(COINIT_APARTMENTTHREADED);
  return thumbnail(path, wide, size);
}

const SourceWords& platform_words() { return windows_words; }

}  // namespace quorvantel::modules::shell_preview
