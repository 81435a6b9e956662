/*
 * Decides when the dock shows, hides or falls back to a peeking pill, driven by posted messages,
 * timers and the pointer leaving. A leave only stores its time and a delay in DockState; the
 * auto-hide tick later compares them with the clock, checks what may hold the dock up and runs the
 * same hide steps as an explicit hide. Show and hide handlers change the state first, then bring
 * the timers in line with it, then repaint. The result reaches other code through the shared flag
 * that publish_shown writes.
 */
#include "modules/native_dock/dock_messages.hpp"

#include <nlohmann/json.hpp>

#include "modules/native_dock/dock_pointer.hpp"
#include "modules/stash/manager/manager.hpp"

namespace quorvantel::modules::native_dock {
namespace {

using render::DockAnimationPhase;

// The returned pointer keeps one set of preferences alive for the caller; without a preferences
// object the built-in defaults apply.
std::shared_ptr<const preferences::Preferences> prefs_of(const DockState& state) {
  return state.preferences ? state.preferences->get() : std::make_shared<const preferences::Preferences>();
}

bool peek_mode(const DockState& state) {
  return prefs_of(state)->dropZone.hideBehavior == preferences::HideBehavior::peek;
}

void present(DockContext& dock) {
  if (dock.hooks.present) dock.hooks.present();
}

// A missing time counts as old enough, so a guard that was never started blocks nothing.
bool older_than(Instant now, const std::optional<Instant>& at, std::uint64_t ms) {
  return !at || elapsed_ms(now, *at) >= ms;
}

// The hide steps shared by WM_DOCK_HIDE and a completed auto-hide.
void hide_steps(DockContext& dock, bool show_pill_window) {
  auto& s = dock.state;
  // In peek mode a hide never takes the window away; it only turns the dock back into the pill. An
  // explicit hide may find the window hidden and so asks for it to be shown, while the auto-hide
  // tick leaves its visibility alone.
  if (peek_mode(s)) {
    s.peeking = true;
    s.animation.jump_to_shown();
    sync_timers(dock.window, s);
    present(dock);
    if (show_pill_window) dock.window.show_no_activate();
    return;
  }
  s.peeking = false;
  // `left` is the animation time still to run. At zero there are no frames to wait for, so the
  // timers stop and the window goes at once.
  const auto left = s.animation.hide(dock.window.now(), prefs_of(s)->general.reducedMotion);
  if (left.count() != 0) {
    sync_timers(dock.window, s);
    present(dock);
  } else {
    kill_timers(dock.window, s);
    dock.window.hide();
  }
}

void autohide_tick(DockContext& dock) {
  auto& s = dock.state;
  const Instant now = dock.window.now();
  // For 600 ms after a reveal from peek the dock does not hide by itself, even if the countdown is
  // over.
  const bool peek_guard = older_than(now, s.peek_revealed_at, 600);
  const std::int64_t delay = s.hide_delay_ms.value_or(450);
  // A negative countdown never elapses.
  const bool leave_due =
      s.leave_started_at && delay >= 0 && elapsed_ms(now, *s.leave_started_at) >= static_cast<std::uint64_t>(delay);
  const bool busy_guard = older_than(now, s.busy_changed_at, 5000);
  const bool pending = s.pending_ingest_jobs && s.pending_ingest_jobs->load() != 0;
  const bool working = pending || (s.stash && any_item_converting(*s.stash)) || s.animation.has_recent_arrival(now);
  const bool held = s.open_menu.is_open() || s.press;
  // Work holds the dock up. With the pointer on it, a later leave restarts the countdown; a
  // pointer already gone reports no leave again, so there the countdown waits out the work.
  if (working && !held && cursor_off_dock(dock.window, s)) return;
  // Dropping the countdown means that only a new leave or a timed show can start another.
  if (held || working) {
    s.leave_started_at.reset();
    s.hide_delay_ms.reset();
    sync_timers(dock.window, s);
    return;
  }
  // Nothing is reset here, so a countdown that is already over hides the dock on the first tick
  // after the other guards pass.
  if (!(peek_guard && leave_due && busy_guard)) return;
  // A pointer close by buys more time. With a leave at 1000 and a delay of 250, a tick at 1260
  // that finds it near restarts the count, which is then due at 1660.
  if (cursor_near_dock(dock.window, s.window_rect)) {
    s.leave_started_at = now;
    s.hide_delay_ms = 400;
    return;
  }
  s.leave_started_at.reset();
  s.hide_delay_ms.reset();
  // Keeps later leaves from starting a countdown on a dock that is already hiding or peeking; the
  // next show sets the flag anew.
  s.pinned = true;
  s.open_menu = OpenMenu::none();
  s.menu_show_more = false;
  hide_steps(dock, false);
}

}  // namespace

// A peeking pill and a dock that is animating out both count as not shown, although their window
// is still visible.
void publish_shown(DockContext& dock) {
  if (!dock.shown) return;
  const auto phase = dock.state.animation.phase;
  dock.shown->store(dock.window.visible() && !dock.state.peeking &&
                    (phase == DockAnimationPhase::showing || phase == DockAnimationPhase::shown));
}

// wparam 1 shows the dock unpinned, 2 shows it unpinned with a countdown of lparam milliseconds
// from now, and other values pin it. With 2 and 3000 the countdown is due 3000 ms later without
// the pointer ever entering; a pinned dock ignores leaves.
void on_dock_show(DockContext& dock, std::uint64_t wparam, std::int64_t lparam) {
  auto& s = dock.state;
  // Both flags end here, whichever was set.
  const bool peeked = std::exchange(s.peeking, false);
  // The exchange stands on the left of || so that it runs even when `peeked` is already true.
  const bool was_peeking = std::exchange(s.peek_reveal_posted, false) || peeked;
  const bool reduced = prefs_of(s)->general.reducedMotion;
  const Instant now = dock.window.now();
  s.pinned = wparam != 1 && wparam != 2;
  s.leave_started_at.reset();
  s.hide_delay_ms.reset();
  s.interaction_level = 0;
  if (wparam == 2) {
    s.leave_started_at = now;
    s.hide_delay_ms = lparam;
  }
  if (was_peeking) {
    // Starts the 600 ms guard that both autohide_tick and on_dock_mouse_leave check.
    s.peek_revealed_at = now;
    s.animation.jump_to_shown();
  } else {
    s.peek_revealed_at.reset();
    if (!reduced) s.animation.flash_started_at = now;
    s.animation.show(now, reduced);
  }
  sync_timers(dock.window, s);
  present(dock);
  dock.window.show_no_activate();
}

void on_dock_hide(DockContext& dock) {
  auto& s = dock.state;
  s.open_menu = OpenMenu::none();
  s.menu_show_more = false;
  s.leave_started_at.reset();
  s.hide_delay_ms.reset();
  hide_steps(dock, true);
}

void on_dock_prefs_changed(DockContext& dock) {
  auto& s = dock.state;
  if (dock.hooks.rebuild_palette) dock.hooks.rebuild_palette();
  if (dock.hooks.reposition_sentinel) dock.hooks.reposition_sentinel();
  if (peek_mode(s)) {
    // A dock already on screen is only repainted when peek is chosen; it becomes a pill at its
    // next hide.
    if (!dock.window.visible()) {
      s.peeking = true;
      s.animation.jump_to_shown();
      present(dock);
      dock.window.show_no_activate();
    } else {
      present(dock);
    }
  } else if (s.peeking) {
    s.peeking = false;
    // The pill exists only in peek mode, so leaving that mode removes it at once, without an
    // animation.
    kill_timers(dock.window, s);
    dock.window.hide();
  } else {
    present(dock);
  }
}

void on_dock_quick_preview(DockContext& dock) {
  const auto& s = dock.state;
  if (!dock.window.visible() || s.peeking || !s.hovered_row) return;
  // The item drawn at that row in the frame the user saw, not whatever holds that index now.
  if (*s.hovered_row >= s.row_item_ids.size() || !s.stash) return;
  const std::string& id = s.row_item_ids[*s.hovered_row];
  // The id may outlive its item, so an item that has left the stash since that frame gives no
  // preview.
  if (!s.stash->get(id)) return;
  if (dock.hooks.emit) dock.hooks.emit("dock-quick-preview", nlohmann::json(id).dump());
}

void on_dock_refresh(DockContext& dock) {
  sync_timers(dock.window, dock.state);
  present(dock);
}

void on_dock_mouse_leave(DockContext& dock) {
  auto& s = dock.state;
  s.hovered_row.reset();
  s.hovered_menu_entry.reset();
  s.overflow_tile_hovered = false;
  s.leave_tracking_armed = false;
  s.pointer_x = kPointerOutside;
  s.pointer_y = kPointerOutside;
  s.hover_started_at.reset();
  s.tooltip_visible = false;
  const Instant now = dock.window.now();
  const bool pending = s.pending_ingest_jobs && s.pending_ingest_jobs->load() != 0;
  // A leave during a drop's jobs still counts once the pointer is gone: the tick waits for them.
  const bool held_by_jobs = pending && !cursor_off_dock(dock.window, s);
  // A pinned dock, an open menu, a recorded press or a fresh reveal from peek starts no new
  // countdown.
  if (older_than(now, s.peek_revealed_at, 600) && !s.pinned && !s.open_menu.is_open() && !s.press &&
      !held_by_jobs) {
    s.leave_started_at = now;
    // The more the user did, the longer the wait: after a click, level 2, a leave at 5000 is due
    // at 5700; with level 0 it is due at 5250.
    s.hide_delay_ms = s.interaction_level == 0 ? 250 : s.interaction_level == 1 ? 400 : 700;
  }
  sync_timers(dock.window, s);
  present(dock);
}

void on_dock_timer(DockContext& dock, std::uint32_t id) {
  auto& s = dock.state;
  switch (id) {
    case FRAME_TIMER:
      s.frame_counter += 1;
      sync_timers(dock.window, s);
      present(dock);
      break;
    case TOOLTIP_TIMER: {
      const auto delay = prefs_of(s)->dropZone.tooltipDelayMs;
      // Testing tooltip_visible limits the repaint to the tick on which the tooltip first appears.
      if (s.hover_started_at && elapsed_ms(dock.window.now(), *s.hover_started_at) >= delay && !s.tooltip_visible) {
        s.tooltip_visible = true;
        present(dock);
      }
      break;
    }
    case AUTOHIDE_TIMER: autohide_tick(dock); break;
    default: break;
  }
}

bool dock_hit_test(const DockState& state, float x, float y) {
  // No width means no body has been drawn, so leftover menu rectangles must not catch the pointer
  // either.
  if (state.body_rect.w <= 0) return false;
  if (state.body_rect.contains(x, y)) return true;
  if (!state.open_menu.is_open()) return false;
  for (const auto& r : state.menu_rects)
    if (r.contains(x, y)) return true;
  return false;
}

void on_dock_message(DockContext& dock, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) {
  switch (message) {
    case WM_DOCK_SHOW: on_dock_show(dock, wparam, lparam); break;
    case WM_DOCK_HIDE: on_dock_hide(dock); break;
    case WM_DOCK_REFRESH: on_dock_refresh(dock); break;
    case WM_DOCK_PREFS_CHANGED: on_dock_prefs_changed(dock); break;
    case WM_DOCK_QUICK_PREVIEW: on_dock_quick_preview(dock); break;
    default: break;
  }
  publish_shown(dock);
}

}  // namespace quorvantel::modules::native_dock
