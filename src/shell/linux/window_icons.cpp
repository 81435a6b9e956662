/*
 * Scales one picture to a falling series of square sizes and wraps each copy in a pixbuf for GTK;
 * the caller owns the list and its pixbufs.
 */
#include "shell/linux/window_icons.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

namespace quorvantel::shell::linux_gtk {

// A 100x40 image gives 100, 64, 48, 32, 16. The strict comparison keeps a longest side of exactly
// 64 from being listed twice.
std::vector<std::uint32_t> window_icon_sizes(const Image& image) {
  const std::uint32_t largest = std::min<std::uint32_t>(256, std::max(image.width, image.height));
  std::vector<std::uint32_t> sizes{largest};
  for (std::uint32_t s : {128u, 64u, 48u, 32u, 16u}) {
    if (s < largest) sizes.push_back(s);
  }
  return sizes;
}

GList* window_icon_list(const Image& image) {
  GList* list = nullptr;
  if (image.width == 0 || image.height == 0) return list;
  for (std::uint32_t size : window_icon_sizes(image)) {
    // Square sizes: a non-square picture is stretched, as the window manager would do.
    Image at = scaled(image, size, size);
    GBytes* bytes = g_bytes_new(at.rgba.data(), at.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(size),
                                                  static_cast<int>(size), static_cast<int>(size * 4));
    // The pixbuf keeps its own reference to the bytes, so this one can go.
    g_bytes_unref(bytes);
    list = g_list_append(list, pixbuf);
  }
  return list;
}

}  // namespace quorvantel::shell::linux_gtk
