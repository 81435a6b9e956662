#pragma once
// The GTK side of a file drag, shared by every widget of ours that drags files out: the
// offered URIs (and the paths as text), and how the drag's end reads.

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "platform/file_drag.hpp"

namespace quorvantel::platform {

// Begins the drag on `source`; `trigger` is the press that started it, or null for the
// current pointer. False when no path makes a URI or GTK refused; `ended` then never runs.
bool begin_gtk_file_drag(GtkWidget* source, const std::vector<std::filesystem::path>& paths, FileDragActions actions,
                         const GdkEvent* trigger, std::function<void(FileDragEnd)> ended);

}  // namespace quorvantel::platform
