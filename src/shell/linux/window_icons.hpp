#pragma once
// Window icons for GTK: the picture at the sizes window managers ask for, none above 256 px
// (GTK 3 sets no _NET_WM_ICON at all when one size is larger, so a 512 px icon vanishes).

#include <cstdint>
#include <vector>

#include "shell/image.hpp"

typedef struct _GList GList;

namespace quorvantel::shell::linux_gtk {

// The square sizes the image is handed over in, largest first: its own longest side capped at
// 256, then the usual smaller ones.
std::vector<std::uint32_t> window_icon_sizes(const Image& image);
// A list of GdkPixbuf (straight RGBA) at those sizes; free with g_list_free_full(list, g_object_unref).
GList* window_icon_list(const Image& image);

}  // namespace quorvantel::shell::linux_gtk
