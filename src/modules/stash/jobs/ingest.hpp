#pragma once
// The ingest job, which stages one dropped path (and in move mode then removes the source),
// and the duplicate job, which stages an item's staged copy once more as a new item. Both
// lower `pending_ingest_jobs` by exactly one whatever happens; launch.hpp raises it.

#include <filesystem>
#include <string>

#include "modules/stash/jobs/context.hpp"

namespace quorvantel::modules::stash::jobs {

void dock_ingest_job(JobContext ctx, std::filesystem::path path, PendingJobs pending, bool move);
void dock_duplicate_job(JobContext ctx, std::string staged_path, PendingJobs pending);

}  // namespace quorvantel::modules::stash::jobs
