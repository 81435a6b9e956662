#pragma once
// The OLE side of a file drag, shared by every window of ours that drags files out: the data
// object (the shell's for the files when it gives one, else our own CF_HDROP list), the drop
// source, and how DoDragDrop's answer reads.

#include <windows.h>
#include <ole2.h>

#include <filesystem>
#include <vector>

#include "platform/file_drag.hpp"

namespace quorvantel::platform::win32 {

// Our own data object offering CF_HDROP with wide names (reference count 1). It also keeps
// what a target sets on it (the performed drop effect of an optimised move).
IDataObject* create_file_list_data_object(const std::vector<std::filesystem::path>& paths);

// The drop source (reference count 1): Escape cancels, letting go of the left button drops.
IDropSource* create_file_drop_source();

// How DoDragDrop's answer reads, given the effect it reported and the data object it carried.
FileDragEnd file_drag_end(HRESULT result, DWORD effect, IDataObject* data);

// Runs OLE's modal drag loop on the calling thread (OLE initialised on it) until the drop or
// the cancel. An empty list, or no data object at all, is a cancelled drag.
FileDragEnd run_file_drag(const std::vector<std::filesystem::path>& paths, FileDragActions actions);

}  // namespace quorvantel::platform::win32
