#pragma once
// DockDropTarget: the dock window's OLE drop target. A drag whose data object offers a file
// list (CF_HDROP) is answered as a copy over the whole window, anything else as none; the
// dropped names are read at their exact lengths (names that are not valid Unicode survive)
// and handed on. Called by OLE on the dock thread only.

#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <filesystem>
#include <functional>
#include <vector>

namespace quorvantel::modules::native_dock::win32 {

struct DropHandlers {
  // False while a drag the dock itself started is under way: its tiles are not taken back.
  std::function<bool()> accepting;
  std::function<void(std::vector<std::filesystem::path>)> dropped;
};

// Reference count 1; the caller releases it.
IDropTarget* create_dock_drop_target(DropHandlers handlers);

// Every name of a file list, in its order, each of exactly the length the list gives.
std::vector<std::filesystem::path> read_file_list(HDROP drop);

}  // namespace quorvantel::modules::native_dock::win32
