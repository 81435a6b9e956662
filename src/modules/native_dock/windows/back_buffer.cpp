/*
 * Keeps a GDI bitmap the size of the last canvas and copies frames into it. copy_from builds a new
 * DC and section only when the size differs or none exists yet. release tears the pair down, both
 * then and at destruction.
 */
#include "modules/native_dock/windows/back_buffer.hpp"

#include <algorithm>
#include <cstring>

namespace quorvantel::modules::native_dock::win32 {

BackBuffer::~BackBuffer() { release(); }

void BackBuffer::release() {
  // A bitmap cannot be deleted while a DC has it selected, so the DC gets its original object back
  // first.
  if (dc_ != nullptr && previous_ != nullptr) SelectObject(dc_, previous_);
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  if (dc_ != nullptr) DeleteDC(dc_);
  dc_ = nullptr;
  bitmap_ = nullptr;
  previous_ = nullptr;
  bits_ = nullptr;
  width_ = height_ = 0;
}

bool BackBuffer::copy_from(const render::Pixmap& canvas) {
  const auto w = canvas.width(), h = canvas.height();
  if (w == 0 || h == 0 || w > 0x7FFF || h > 0x7FFF) return false;
  if (w != width_ || h != height_ || bits_ == nullptr) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(w);
    info.bmiHeader.biHeight = -static_cast<LONG>(h);  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) {
      if (bitmap != nullptr) DeleteObject(bitmap);
      return false;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) {
      DeleteObject(bitmap);
      return false;
    }
    // The old pair goes only once both new objects exist; a failed creation therefore leaves the
    // last frame and its size in place.
    release();
    dc_ = dc;
    bitmap_ = bitmap;
    previous_ = SelectObject(dc_, bitmap_);
    bits_ = bits;
    width_ = w;
    height_ = h;
  }
  // GDI may still hold batched calls on the section, which must finish before its memory is
  // written directly.
  GdiFlush();
  const auto bytes = canvas.bytes();
  std::memcpy(bits_, bytes.data(), std::min<std::size_t>(bytes.size(), std::size_t{w} * h * 4));
  return true;
}

std::span<const std::uint8_t> BackBuffer::bits() const {
  if (bits_ == nullptr) return {};
  return {static_cast<const std::uint8_t*>(bits_), std::size_t{width_} * height_ * 4};
}

}  // namespace quorvantel::modules::native_dock::win32
