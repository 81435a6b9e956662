#pragma once
// The dock window's back buffer: a memory DC holding a 32-bit top-down DIB section that
// UpdateLayeredWindow reads. The canvas bytes are already premultiplied B, G, R, A, the DIB's
// own layout, so a frame is copied as it is.

#include <windows.h>

#include <cstdint>
#include <span>

#include "modules/native_dock/render/raster.hpp"

namespace quorvantel::modules::native_dock::win32 {

class BackBuffer {
 public:
  BackBuffer() = default;
  BackBuffer(const BackBuffer&) = delete;
  BackBuffer& operator=(const BackBuffer&) = delete;
  ~BackBuffer();

  // Copies the canvas in, making the section anew when the size changed; false on failure
  // (the previous contents stay).
  bool copy_from(const render::Pixmap& canvas);
  HDC dc() const { return dc_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // The section's bytes, rows top-down.
  std::span<const std::uint8_t> bits() const;

 private:
  void release();

  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  void* bits_ = nullptr;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

}  // namespace quorvantel::modules::native_dock::win32
