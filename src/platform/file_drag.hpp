#pragma once
// Dragging files out of one of our windows to any drop target of the system: XDND
// (text/uri-list) on Linux, OLE's DoDragDrop (CF_HDROP) on Windows.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quorvantel::platform {

enum class FileDragEnd : std::uint8_t { copied, moved, refused, cancelled };

enum class FileDragActions : std::uint8_t { copy, copy_or_move };

// Main thread only. Starts a drag of `paths` from `window` (the native handle: GtkWindow*, HWND)
// while the primary button is held over it. An error when it cannot start (no paths, the button
// let go already, the system refused); otherwise `ended` runs once on this thread when the drag
// is over. On Windows the drag loop is modal: `ended` has run when this returns.
std::expected<void, std::string> start_file_drag(void* window, const std::vector<std::filesystem::path>& paths,
                                                 FileDragActions actions, std::function<void(FileDragEnd)> ended);

}  // namespace quorvantel::platform
