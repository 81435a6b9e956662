/*
 * Keeps the three window timers in line with the dock state. sync_timers derives from jobs,
 * animation, hover and leave time which timers are needed, and arm and kill reach the port only
 * when timer_armed shows a change. It can therefore be called after any event.
 */
#include "modules/native_dock/dock_state.hpp"

#include "modules/stash/manager/manager.hpp"

namespace quorvantel::modules::native_dock {
namespace {

// The timer ids 1, 2 and 4 cannot index an array of three, so they map to 0, 1 and 2.
std::size_t slot(DockTimer timer) {
  switch (timer) {
    case DockTimer::frame: return 0;
    case DockTimer::tooltip: return 1;
    case DockTimer::autohide: return 2;
  }
  return 0;
}

std::chrono::milliseconds period(DockTimer timer) {
  switch (timer) {
    case DockTimer::frame: return kFramePeriod;
    case DockTimer::tooltip: return kTooltipPeriod;
    case DockTimer::autohide: return kAutohidePeriod;
  }
  return kFramePeriod;
}

void arm(DockWindowPort& port, DockState& state, DockTimer timer) {
  // Setting a running timer would restart its period: calls every 8 ms would keep the 16 ms
  // tooltip timer from firing.
  if (state.armed(timer)) return;
  port.set_timer(static_cast<std::uint32_t>(timer), period(timer));
  state.armed(timer) = true;
}

void kill(DockWindowPort& port, DockState& state, DockTimer timer) {
  if (!state.armed(timer)) return;
  port.kill_timer(static_cast<std::uint32_t>(timer));
  state.armed(timer) = false;
}

}  // namespace

bool& DockState::armed(DockTimer timer) { return timer_armed[slot(timer)]; }
bool DockState::armed(DockTimer timer) const { return timer_armed[slot(timer)]; }

bool any_item_converting(const stash::StashManager& stash) { return stash.converting_count() != 0; }

void sync_timers(DockWindowPort& port, DockState& state) {
  // Running jobs keep the frame timer going even when nothing animates; without a counter, none
  // are pending.
  const bool pending = state.pending_ingest_jobs && state.pending_ingest_jobs->load() != 0;
  if (pending || (state.stash && any_item_converting(*state.stash))) {
    arm(port, state, DockTimer::frame);
  } else if (state.animation.is_animating()) {
    arm(port, state, DockTimer::frame);
  } else {
    kill(port, state, DockTimer::frame);
  }

  if (state.hovered_row) {
    if (!state.tooltip_visible)
      arm(port, state, DockTimer::tooltip);
    else
      kill(port, state, DockTimer::tooltip);
  } else {
    kill(port, state, DockTimer::tooltip);
  }

  if (state.leave_started_at)
    arm(port, state, DockTimer::autohide);
  else
    kill(port, state, DockTimer::autohide);
}

void kill_timers(DockWindowPort& port, DockState& state) {
  for (DockTimer t : {DockTimer::frame, DockTimer::tooltip, DockTimer::autohide}) kill(port, state, t);
}

}  // namespace quorvantel::modules::native_dock
