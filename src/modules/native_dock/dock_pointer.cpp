/*
 * Turns pointer events in client coordinates into changes of the dock state and, where needed, a
 * repaint. What lies under the pointer is judged by the rectangles and item ids the last presented
 * frame left in the state. A left press on a tile is only remembered; a later move far enough from
 * it starts the drag, and on_dock_drag_finished settles the result. Between those two calls the
 * context's dragging flag and dragged_ids carry the drag.
 */
#include "modules/native_dock/dock_pointer.hpp"

#include <cmath>

#include "json/codec.hpp"
#include "json/record.hpp"
#include "modules/stash/manager/manager.hpp"
#include "platform/fs.hpp"
#include "platform/names.hpp"

namespace quorvantel::modules::native_dock {
namespace {

// The lowest index wins where rectangles overlap. Since contains is half-open, a point on the edge
// shared by two neighbours belongs to the later one alone.
std::optional<std::size_t> first_hit(const std::vector<Rect>& rects, float x, float y) {
  for (std::size_t i = 0; i < rects.size(); ++i)
    if (rects[i].contains(x, y)) return i;
  return std::nullopt;
}

void raise_level(DockState& s, std::uint8_t level) {
  if (s.interaction_level < level) s.interaction_level = level;
}

void present(DockContext& dock) {
  if (dock.hooks.present) dock.hooks.present();
}

}  // namespace

void on_dock_mouse_move(DockContext& dock, std::int32_t x, std::int32_t y) {
  auto& s = dock.state;
  if (!s.leave_tracking_armed) {
    dock.window.track_leave();
    s.leave_tracking_armed = true;
  }
  // The first move over a peeking dock only asks for the full show. Clearing the flag first keeps
  // the next move from posting a second one.
  if (s.peeking) {
    s.peeking = false;
    s.peek_reveal_posted = true;
    const auto rect = dock.window.window_rect().value_or(ScreenRect{});
    if (s.show_request) {
      std::lock_guard lock(s.show_request->mutex);
      // Client to screen: with the window's left edge at 1200, x = 15 becomes 1215. The point is
      // stored before the message is posted, so the handler can find it.
      s.show_request->request = DockShowRequest{static_cast<double>(rect.left) + x, static_cast<double>(rect.top) + y};
    }
    dock.window.post(WM_DOCK_SHOW, 1, 0);
    return;
  }
  // A pointer back on the dock cancels the hide countdown; the sync_timers call below then stops
  // the auto-hide timer.
  s.leave_started_at.reset();
  s.hide_delay_ms.reset();
  raise_level(s, 1);
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  // Strictly more than 5 px: from a press at (100, 100), a move to (103, 104) is exactly 5 and
  // stays a press, while (104, 104) is about 5.7 and drags.
  if (s.press && std::hypot(fx - s.press->x, fy - s.press->y) > 5.0f) {
    drag_out_items(dock);
    return;
  }
  s.pointer_x = fx;
  s.pointer_y = fy;
  const auto tile = first_hit(s.row_rects, fx, fy);
  s.overflow_tile_hovered = s.overflow_tile_rect && s.overflow_tile_rect->contains(fx, fy);
  s.hovered_menu_entry = s.open_menu.is_open() ? first_hit(s.menu_rects, fx, fy) : std::nullopt;
  const auto before = s.hovered_row;
  // Over a gap between tiles the old row stays hovered, so crossing it does not restart the hover
  // time. The overflow tile or a menu entry outside every tile clears it.
  if (tile || s.overflow_tile_hovered || s.hovered_menu_entry) s.hovered_row = tile;
  const bool changed = before != s.hovered_row;
  if (changed) {
    if (s.hovered_row)
      s.hover_started_at = dock.window.now();
    else
      s.hover_started_at.reset();
    // A tooltip still visibly drawn keeps its flag, so moving to the next tile does not send it
    // through the tooltip timer again.
    if (s.animation.tooltip_opacity < 0.05f) s.tooltip_visible = false;
  }
  if (s.hovered_row || s.hovered_menu_entry || s.overflow_tile_hovered || s.press) raise_level(s, 2);
  sync_timers(dock.window, s);
  // A new hovered row is painted at once; other moves repaint only when the last frame is at least
  // 16 ms old.
  if (changed || !s.last_presented_at || elapsed_ms(dock.window.now(), *s.last_presented_at) >= 16) present(dock);
}

void on_dock_left_down(DockContext& dock, std::int32_t x, std::int32_t y) {
  auto& s = dock.state;
  raise_level(s, 2);
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  if (const auto tile = first_hit(s.row_rects, fx, fy)) s.press = TilePress{*tile, fx, fy};
}

void on_dock_left_up(DockContext& dock) { dock.state.press.reset(); }

void on_dock_left_double_click(DockContext& dock, std::int32_t, std::int32_t) { raise_level(dock.state, 2); }

void toggle_dock_menu(DockContext& dock, float x, float y) {
  auto& s = dock.state;
  // An open menu closes wherever the click lands, so changing from one tile's menu to another's
  // takes two clicks.
  if (!s.open_menu.is_open()) {
    const auto tile = first_hit(s.row_rects, x, y);
    s.open_menu = tile ? OpenMenu::item(*tile) : OpenMenu::dock();
  } else {
    s.open_menu = OpenMenu::none();
  }
  present(dock);
}

bool cursor_near_dock(DockWindow& window, const std::optional<ScreenRect>& rect) {
  const auto cursor = window.cursor_position();
  if (!cursor) return false;
  const auto r = rect ? rect : window.window_rect();
  if (!r) return false;
  return r->left - 60 <= cursor->x && cursor->x <= r->right + 60 && r->top - 60 <= cursor->y &&
         cursor->y <= r->bottom + 60;
}

bool cursor_off_dock(DockWindow& window, const DockState& state) {
  const auto cursor = window.cursor_position();
  const auto r = state.window_rect ? state.window_rect : window.window_rect();
  if (!cursor || !r) return false;
  // The hit test wants client coordinates, hence the subtraction of the window's corner from the
  // screen position.
  return !dock_hit_test(state, static_cast<float>(cursor->x - r->left), static_cast<float>(cursor->y - r->top));
}

std::vector<state::StashItem> collect_selected_items(const std::vector<state::StashItem>& items,
                                                     std::string_view pressed_id) {
  const state::StashItem* pressed = nullptr;
  bool other_selected = false;
  for (const auto& item : items) {
    if (item.id == pressed_id && pressed == nullptr) pressed = &item;
    else if (item.selected && item.id != pressed_id) other_selected = true;
  }
  if (pressed == nullptr) return {};
  // With A and B selected, pressing A drags both, while pressing an unselected C drags C alone.
  if (!pressed->selected || !other_selected) return {*pressed};
  std::vector<state::StashItem> out;
  for (const auto& item : items)
    if (item.selected) out.push_back(item);
  return out;
}

DragPlan plan_drag(const std::vector<state::StashItem>& items) {
  DragPlan plan;
  for (const auto& item : items) {
    const auto& file = item.stagedPath ? item.stagedPath : item.path;
    if (!file) continue;
    const auto path = platform::path_from_utf8(*file);
    // Paths and ids grow together, so an item skipped here is not in dragged_ids either and stays
    // in the stash after the drop.
    if (!platform::metadata(path)) continue;
    plan.paths.push_back(path);
    plan.ids.push_back(item.id);
  }
  return plan;
}

void drag_out_items(DockContext& dock) {
  auto& s = dock.state;
  // The caller must have checked that a press is set. Taking it out means further moves cannot
  // start the same drag again.
  const auto press = *std::exchange(s.press, std::nullopt);
  if (!s.stash || dock.dragging) return;
  // The item drawn at that row in the frame the user saw; gone from the stash means nothing.
  if (press.tile >= s.row_item_ids.size()) return;
  const auto list = s.stash->snapshot();
  const std::vector<state::StashItem> items(list->begin(), list->end());
  auto plan = plan_drag(collect_selected_items(items, s.row_item_ids[press.tile]));
  if (plan.paths.empty()) return;
  // Recorded before begin_drag, so that a result reported during that call would already find the
  // ids.
  dock.dragged_ids = std::move(plan.ids);
  dock.dragging = true;
  dock.window.begin_drag(std::move(plan.paths));
}

namespace {

// The pointer left the dock while the drag held it, so no leave report came: take it as one.
// Its body decides, not the window: past the body the window takes no pointer events, so a
// pointer let go over the margin would never report a leave either.
void leave_after_drag(DockContext& dock) {
  dock.state.leave_tracking_armed = false;
  if (cursor_off_dock(dock.window, dock.state)) on_dock_mouse_leave(dock);
}

}  // namespace

void on_dock_drag_finished(DockContext& dock, DragOutcome outcome) {
  auto& s = dock.state;
  // The ids are taken whatever the outcome, so those of a refused drag cannot be removed by a
  // later one.
  const auto ids = std::exchange(dock.dragged_ids, {});
  dock.dragging = false;
  if (target_took_files(outcome) && s.stash) {
    for (const auto& id : ids) (void)s.stash->remove(id);
    // One event after the whole loop: its snapshot already lacks every item removed here.
    if (!ids.empty() && dock.hooks.emit) dock.hooks.emit("stash-changed", json::to_json(*s.stash->snapshot()));
    s.hovered_row.reset();
    present(dock);
  }
  leave_after_drag(dock);
}

}  // namespace quorvantel::modules::native_dock
