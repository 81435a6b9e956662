#pragma once
// Reading a GDI bitmap as a preview.

#include <windows.h>

#include <optional>

#include "modules/shell_preview/shell_preview.hpp"

namespace quorvantel::modules::shell_preview::win32 {

// The bitmap's pixels as a top-down 32-bit picture, premultiplied R,G,B,A; a bitmap whose
// sampled alpha bytes are all 0 has no alpha channel and comes out opaque. None when the
// bitmap cannot be described or read.
std::optional<ShellPreviewImage> hbitmap_to_rgba(HBITMAP bitmap);

}  // namespace quorvantel::modules::shell_preview::win32
