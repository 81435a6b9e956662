#include "modules/native_dock/dock_drop.hpp"

#include "modules/stash/jobs/launch.hpp"

namespace quorvantel::modules::native_dock {

void handle_dock_drop(DockContext& dock, std::vector<std::filesystem::path> paths) {
  auto& s = dock.state;
  // The dock's own tiles let go over the dock are not staged again (the windows refuse them too).
  if (paths.empty() || dock.dragging || !s.stash || !s.app || !s.pending_ingest_jobs) return;
  const bool move = (s.preferences ? s.preferences->get()->dropZone.dragInMode : preferences::DragInMode::copy) ==
                    preferences::DragInMode::move;
  stash::jobs::JobContext ctx{.app = *s.app, .stash = s.stash, .dock = dock.self, .ops = stash::jobs::Operations::real(),
                              .announcer = nullptr};
  auto& pool = dock.ingest_pool != nullptr ? *dock.ingest_pool : util::ingest_pool();
  // launch_ingest_jobs raises the counter by the whole count before it queues a job; the
  // refresh is handled on this thread after the drop returns, so it sees the busy count.
  stash::jobs::launch_ingest_jobs(ctx, std::move(paths), s.pending_ingest_jobs, move, pool);
  dock.window.post(WM_DOCK_REFRESH, 0, 0);
}

}  // namespace quorvantel::modules::native_dock
