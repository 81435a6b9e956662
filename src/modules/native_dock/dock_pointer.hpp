#pragma once
// The pointer over the dock: hover state, the peek reveal, the auto-hide reset, repaint
// throttling, the right-click menu toggle, the near-the-dock test of the auto-hide, and the
// drag of stash items out of the dock.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "modules/native_dock/dock_messages.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::native_dock {

void on_dock_mouse_move(DockContext& dock, std::int32_t x, std::int32_t y);
// A left press: the level goes to 2 and a press on a tile becomes the drag-out candidate.
void on_dock_left_down(DockContext& dock, std::int32_t x, std::int32_t y);
void on_dock_left_up(DockContext& dock);
// The second press of a double click (it arrives alone): the level goes to 2.
void on_dock_left_double_click(DockContext& dock, std::int32_t x, std::int32_t y);
void toggle_dock_menu(DockContext& dock, float x, float y);
// The cursor within 60 px of `rect` (else of the window's rectangle), edges included.
bool cursor_near_dock(DockWindow& window, const std::optional<ScreenRect>& rect);
// The cursor, where the system has it now, known to be off what takes the dock's clicks (its
// body and open menu entries, placed by the last frame). False when cursor or place is unknown.
bool cursor_off_dock(DockWindow& window, const DockState& state);

// The items a press on the item `pressed_id` drags: every selected item in list order when
// it is selected together with another, else it alone.
std::vector<state::StashItem> collect_selected_items(const std::vector<state::StashItem>& items,
                                                     std::string_view pressed_id);

struct DragPlan {
  std::vector<std::filesystem::path> paths;
  std::vector<std::string> ids;
};
// The files of those items (stagedPath, else path); items without one or whose file is gone
// are left out.
DragPlan plan_drag(const std::vector<state::StashItem>& items);

// Starts the drag-out of the pressed tile's items; nothing when none of them has a file.
void drag_out_items(DockContext& dock);
// Only a target that took the files removes the items.
void on_dock_drag_finished(DockContext& dock, DragOutcome outcome);

}  // namespace quorvantel::modules::native_dock
