#pragma once
// Dragging stash files out of the dock: OLE's modal drag loop on the dock thread with the
// dock's drop source. The data object is the shell's for the files when the shell gives one
// (item ID lists, so targets see real shell items), else our own file list (CF_HDROP).

#include <windows.h>
#include <ole2.h>

#include <filesystem>
#include <vector>

#include "modules/native_dock/dock_window.hpp"

namespace quorvantel::modules::native_dock::win32 {

// Runs the drag (copy or move allowed) until the drop or the cancel; none of the files may
// be missing. An empty list, or no data object at all, is a cancelled drag.
DragOutcome run_file_drag(const std::vector<std::filesystem::path>& paths);

// Our own data object offering CF_HDROP with wide names (reference count 1). It also keeps
// what a target sets on it (the performed drop effect of an optimised move).
IDataObject* create_file_list_data_object(const std::vector<std::filesystem::path>& paths);

// The DockDropSource (reference count 1): Escape cancels, letting go of the left button drops.
IDropSource* create_dock_drop_source();

// How DoDragDrop's answer reads, given the effect it reported and the data object it carried.
DragOutcome drag_outcome(HRESULT result, DWORD effect, IDataObject* data);

}  // namespace quorvantel::modules::native_dock::win32
