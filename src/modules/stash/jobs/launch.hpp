#pragma once
// What the launchers of the stash jobs (the dock's drop target and item menu, the commands)
// must do, and helpers that do it. The contract:
//
// - Ingest and duplicate jobs: raise `pending_ingest_jobs` before the jobs start, by the
//   number of dropped paths at once (by one for a duplicate), and queue the jobs on the
//   ingest pool, never a thread per path: launch_ingest_jobs and launch_duplicate_job. Each
//   job lowers the counter by exactly one, on every path.
// - Compress, extract and metadata jobs: the launcher owns the insertion of the item's busy
//   mark and must take it with try_mark_busy; when that returns false another operation holds
//   the item, and the launcher starts nothing and tells the user (busy_refusal). The job
//   takes the mark out on every path. launch_dock_item_job and launch_command_item_job do all
//   of this. Never insert with set_converting and then start the job: a busy item would run
//   twice and the other operation's mark would be taken out early.
// - The "Convert as" job and the batch conversion take their own marks (try_mark_busy inside);
//   their launchers only start them.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "modules/stash/jobs/context.hpp"
#include "modules/stash/jobs/item_jobs.hpp"
#include "util/worker_pool.hpp"

namespace quorvantel::modules::stash::jobs {

using util::WorkerPool;

// Puts the id into the converting set; false when it was there already.
bool try_mark_busy(StashManager& stash, std::string_view id);

// The warn notice of an operation refused because the item is busy.
void busy_refusal(const JobContext& ctx, ItemOperation op, std::string_view name);

bool lies_in_staging_root(const std::filesystem::path& path);

// The dock's drop: raises the counter by paths.size(), then queues one ingest job per path.
// Paths inside the staging root are staged as copies even in move mode.
void launch_ingest_jobs(const JobContext& ctx, std::vector<std::filesystem::path> paths, const PendingJobs& pending,
                        bool move, WorkerPool& pool = util::ingest_pool());

// Raises the counter by one and queues the duplicate job; nothing for an item without a
// stagedPath (false).
bool launch_duplicate_job(const JobContext& ctx, const StashItem& item, const PendingJobs& pending,
                          WorkerPool& pool = util::ingest_pool());

// The dock's launch_compress_job, launch_extract_job and launch_strip_metadata_job: marks the
// item busy, emits "stash-changed" and starts the job on a thread of its own; false (with the
// refusal notice) when the item is busy.
bool launch_dock_item_job(const JobContext& ctx, StashItem item, ItemOperation op);

// The commands compress_stash_item and extract_stash_item: marks the item `id` busy, posts to
// ctx.dock when it holds a window and starts compress_job or extract_job; false (with the
// refusal notice) when the item is busy.
enum class CommandOperation : std::uint8_t { compress, extract };
bool launch_command_item_job(const JobContext& ctx, StashItem item, std::string id, CommandOperation op);

}  // namespace quorvantel::modules::stash::jobs
