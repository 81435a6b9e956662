#pragma once
// The dock's message, timer, leave and hit-test handling over DockState and the window, the
// same on both targets: the OS layers only turn their events into these calls.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/native_dock/dock_state.hpp"
#include "modules/native_dock/dock_window.hpp"
#include "util/worker_pool.hpp"

namespace quorvantel::modules::native_dock {

// What the handlers call beyond the window: wired once at start-up.
struct DockHooks {
  // present_dock_frame, then the frame's input region (body and open menu entries).
  std::function<void()> present;
  // The palette from the current preferences and the system.
  std::function<void()> rebuild_palette;
  // The drag sentinel back beneath the dock after the settings changed.
  std::function<void()> reposition_sentinel;
  // An event to every web window; a failure is dropped.
  std::function<void(std::string_view event, std::string json)> emit;
};

struct DockContext {
  DockWindow& window;
  DockState& state;
  DockHooks hooks;
  // NativeDockHandle::shown: true exactly while the expanded dock is on screen.
  std::shared_ptr<std::atomic<bool>> shown;
  // This dock as the stash jobs post to it.
  std::optional<NativeDockHandle> self;
  // Where the drop's ingest jobs run; none: the shared ingest pool.
  util::WorkerPool* ingest_pool = nullptr;
  // The stash ids of a drag-out under way, removed only when the target takes them.
  std::vector<std::string> dragged_ids;
  bool dragging = false;
};

void on_dock_show(DockContext& dock, std::uint64_t wparam, std::int64_t lparam);
void on_dock_hide(DockContext& dock);
void on_dock_prefs_changed(DockContext& dock);
void on_dock_quick_preview(DockContext& dock);
void on_dock_refresh(DockContext& dock);
void on_dock_mouse_leave(DockContext& dock);
void on_dock_timer(DockContext& dock, std::uint32_t id);
// Client point: true where clicks are the dock's (body, open menu entries).
bool dock_hit_test(const DockState& state, float x, float y);
// Any dock message (WM_DOCK_*); others are ignored.
void on_dock_message(DockContext& dock, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam);
// Brings NativeDockHandle::shown in line with what is on screen.
void publish_shown(DockContext& dock);

}  // namespace quorvantel::modules::native_dock
