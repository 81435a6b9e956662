/*
 * Stages one path into the stash on a job thread and tells the user when that fails. Both jobs
 * follow the same order: stage, send a notice if needed, send the list, lower the pending counter,
 * refresh the dock. The counter is held by a guard inside the body, so after an exception it is
 * lowered before run_job tells the stash again.
 */
#include "modules/stash/jobs/ingest.hpp"

#include <fmt/format.h>

#include "log/log.hpp"
#include "modules/stash/jobs/notices.hpp"
#include "platform/names.hpp"

namespace quorvantel::modules::stash::jobs {
namespace {

// A path refused on sight is told why; any other failure is one of reading the path.
void stash_failed(const JobContext& ctx, std::string_view name, std::optional<std::string> refusal = std::nullopt) {
  send_notice(ctx, state::DockNotificationKind::warn, "Couldn't stash that file",
              refusal ? std::move(*refusal)
                      : fmt::format("Quorvantel couldn't read \"{}\". Permission denied or the file is gone.", name));
}

}  // namespace

void dock_ingest_job(JobContext ctx, std::filesystem::path path, PendingJobs pending, bool move) {
  run_job(ctx, "ingest", [&] {
    PendingGuard guard(std::move(pending));
    const std::string name = path_display_name(path);
    const auto source = platform::path_to_unicode(path);
    const auto mode = move ? preferences::DragInMode::move : preferences::DragInMode::copy;
    // A path without a Unicode form is not passed to stage; it fails here and gets the general
    // "couldn't read" notice, as there is no text to look up a refusal for.
    const auto added = source ? ctx.ops.stage(*ctx.stash, *source, mode)
                              : std::unexpected(std::string("not valid Unicode"));
    if (!added) {
      log::warn(kJobsLogTarget, "ingest: couldn't stash \"{}\": {}", name, added.error());
      stash_failed(ctx, name, source ? stash_refusal(*source, mode) : std::nullopt);
    } else if (added->source_removal_error) {
      send_notice(ctx, state::DockNotificationKind::warn, "Couldn't remove source",
                  fmt::format("Kept a copy of \"{}\" -- couldn't remove the original ({}).", name,
                              *added->source_removal_error));
    }
    emit_stash_changed(ctx);
    // Lowered after the list is sent but before the refresh, so the dock redraws with this job no
    // longer counted as pending.
    guard.lower();
    post_refresh(ctx);
  });
}

// Stages in copy mode because the source is the staged file of an existing item, which must keep
// it.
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
