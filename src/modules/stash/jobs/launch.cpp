/*
 * Starts the stash jobs in two ways. Dropped paths and duplicates are counted in a shared counter
 * and queued on a worker pool, while item operations take the item's busy mark, announce it and
 * run on a detached thread each. A job owns its captured context, item and strings, so it does not
 * depend on the launcher's arguments staying alive.
 */
#include "modules/stash/jobs/launch.hpp"

#include "modules/augment/staging/staging.hpp"
#include "modules/stash/jobs/ingest.hpp"
#include "platform/fs.hpp"
#include "modules/stash/jobs/notices.hpp"

namespace quorvantel::modules::stash::jobs {

bool try_mark_busy(StashManager& stash, std::string_view id) { return stash.set_converting(id, true); }

void busy_refusal(const JobContext& ctx, ItemOperation op, std::string_view name) {
  send_notice(ctx, state::DockNotificationKind::warn, failure_title(op, name), busy_message(name));
}

// The lexical test comes first; the second test resolves both paths, so a path that reaches the
// root through a link is found too. A path that cannot be resolved counts as outside.
bool lies_in_staging_root(const std::filesystem::path& path) {
  const auto root = augment::staging::staging_root();
  if (augment::staging::lies_within(path, root)) return true;
  const auto real = platform::real_path(path), real_root = platform::real_path(root);
  return real && real_root && augment::staging::lies_within(*real, *real_root);
}

void launch_ingest_jobs(const JobContext& ctx, std::vector<std::filesystem::path> paths, const PendingJobs& pending,
                        bool move, WorkerPool& pool) {
  // Raised by the whole count before the first submit: with three paths it stands at 3 at once, so
  // a job that finishes early cannot bring it back to its old value while others are still to be
  // queued.
  pending->fetch_add(static_cast<std::uint32_t>(paths.size()));
  auto shared = ctx;
  // The copies captured below all share this one announcer; created inside the loop, each job
  // would have its own.
  if (!shared.announcer) shared.announcer = std::make_shared<Announcer>();
  for (auto& path : paths) {
    // A staged copy dragged back in from a file manager belongs to another item: moving it
    // would delete that item's file, so it is copied whatever the mode says.
    const bool move_this = move && !lies_in_staging_root(path);
    pool.submit([ctx = shared, path = std::move(path), pending, move = move_this]() mutable {
      dock_ingest_job(std::move(ctx), std::move(path), std::move(pending), move);
    });
  }
}

bool launch_duplicate_job(const JobContext& ctx, const StashItem& item, const PendingJobs& pending, WorkerPool& pool) {
  if (!item.stagedPath) return false;
  pending->fetch_add(1);
  pool.submit([ctx, staged = *item.stagedPath, pending]() mutable {
    dock_duplicate_job(std::move(ctx), std::move(staged), std::move(pending));
  });
  return true;
}

bool launch_dock_item_job(const JobContext& ctx, StashItem item, ItemOperation op) {
  if (!try_mark_busy(*ctx.stash, item.id)) {
    busy_refusal(ctx, op, item.name);
    return false;
  }
  // Announced once the mark is in and before the job that takes it out can run.
  emit_stash_changed(ctx);
  // Copied before the capture list moves `item` away; read afterwards, the name would come from a
  // moved-from string.
  std::string name = item.name;
  spawn_detached("quorvantel-job", [ctx, item = std::move(item), name = std::move(name), op]() mutable {
    switch (op) {
      case ItemOperation::compress: return dock_compress_job(std::move(ctx), std::move(item), std::move(name));
      case ItemOperation::extract: return dock_extract_job(std::move(ctx), std::move(item), std::move(name));
      case ItemOperation::strip_metadata:
        return dock_strip_metadata_job(std::move(ctx), std::move(item), std::move(name));
    }
  });
  return true;
}

bool launch_command_item_job(const JobContext& ctx, StashItem item, std::string id, CommandOperation op) {
  const auto as_item_op = op == CommandOperation::compress ? ItemOperation::compress : ItemOperation::extract;
  // The mark goes on `id` as the command gave it, and the job gets that same string.
  if (!try_mark_busy(*ctx.stash, id)) {
    busy_refusal(ctx, as_item_op, item.name);
    return false;
  }
  post_refresh(ctx);
  std::string name = item.name;
  spawn_detached("quorvantel-job", [ctx, item = std::move(item), id = std::move(id), name = std::move(name), op]() mutable {
    if (op == CommandOperation::compress) return compress_job(std::move(ctx), std::move(item), std::move(id), std::move(name));
    extract_job(std::move(ctx), std::move(item), std::move(id), std::move(name));
  });
  return true;
}

}  // namespace quorvantel::modules::stash::jobs
