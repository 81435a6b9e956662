#include "modules/stash/jobs/ingest.hpp"

#include <fmt/format.h>

#include "modules/stash/jobs/notices.hpp"
#include "platform/names.hpp"

namespace quorvantel::modules::stash::jobs {
namespace {

void stash_failed(const JobContext& ctx, std::string_view name) {
  send_notice(ctx, state::DockNotificationKind::warn, "Couldn't stash that file",
              fmt::format("Quorvantel couldn't read \"{}\". Permission denied or the file is gone.", name));
}

}  // namespace

void dock_ingest_job(JobContext ctx, std::filesystem::path path, PendingJobs pending, bool move) {
  run_job(ctx, "ingest", [&] {
    PendingGuard guard(std::move(pending));
    const std::string name = path_display_name(path);
    const auto source = platform::path_to_unicode(path);
    const auto added = source ? ctx.ops.stage(*ctx.stash, *source,
                                              move ? preferences::DragInMode::move : preferences::DragInMode::copy)
                              : std::unexpected(std::string("not valid Unicode"));
    if (!added) {
      stash_failed(ctx, name);
    } else if (added->source_removal_error) {
      send_notice(ctx, state::DockNotificationKind::warn, "Couldn't remove source",
                  fmt::format("Kept a copy of \"{}\" -- couldn't remove the original ({}).", name,
                              *added->source_removal_error));
    }
    emit_stash_changed(ctx);
    guard.lower();
    post_refresh(ctx);
  });
}

void dock_duplicate_job(JobContext ctx, std::string staged_path, PendingJobs pending) {
  run_job(ctx, "duplicate", [&] {
    PendingGuard guard(std::move(pending));
    // A failed copy is told like a failed drop: the user asked for an item that did not come.
    if (!ctx.ops.stage(*ctx.stash, staged_path, preferences::DragInMode::copy))
      stash_failed(ctx, path_display_name(platform::path_from_utf8(staged_path)));
    emit_stash_changed(ctx);
    guard.lower();
    post_refresh(ctx);
  });
}

}  // namespace quorvantel::modules::stash::jobs
