#pragma once
// Files dropped on the dock: the counter goes up by their number at once, the dock repaints,
// and the stash's ingest pool stages them with the user's drag-in mode.

#include <filesystem>
#include <vector>

#include "modules/native_dock/dock_messages.hpp"

namespace quorvantel::modules::native_dock {

void handle_dock_drop(DockContext& dock, std::vector<std::filesystem::path> paths);

}  // namespace quorvantel::modules::native_dock
