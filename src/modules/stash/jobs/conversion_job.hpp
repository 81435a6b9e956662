#pragma once
// The batch conversion: every item of a list converted with one target on the data-parallel
// pool, each result put in its item's place, each step reported as "conversion-progress",
// and the end as a final "conversion-progress" and one entry of the notification history.
// It shows no toast and writes no log records.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "modules/stash/jobs/context.hpp"
#include "util/worker_pool.hpp"
#include "state/notification_entry.hpp"

namespace quorvantel::modules::stash::jobs {

using util::WorkerPool;

// Shared by all items of one job.
struct ConversionJob {
  ConversionJob(JobContext ctx, std::string job_id, std::vector<std::string> ids, state::ConversionKind options)
      : ctx(std::move(ctx)), job_id(std::move(job_id)), ids(std::move(ids)), options(std::move(options)) {}

  JobContext ctx;
  std::string job_id;
  std::vector<std::string> ids;
  state::ConversionKind options;
  std::uint32_t total = 0;
  std::atomic<std::uint32_t> completed{0};
  std::atomic<std::uint32_t> converted{0};
  std::atomic<std::int64_t> delta{0};
  std::mutex failures_mutex;
  std::vector<std::string> failures;
  // Per id: whether this job holds its busy mark. An id that was busy already, or that
  // stands twice in the list, is not this job's to convert or to clear.
  std::unique_ptr<std::atomic<bool>[]> marked;
  // Per id: whether its call has counted it (or found it gone); what a job stopped by an error
  // left unsettled is counted as failed at the end.
  std::unique_ptr<std::atomic<bool>[]> settled;
};

// The thread body of the command convert_stash_items.
void run_conversion_job(JobContext ctx, std::string job_id, std::vector<std::string> ids,
                        state::ConversionKind options, WorkerPool& pool = util::data_parallel_pool());

// The command's entry: runs run_conversion_job on an unnamed, detached thread of its own.
void launch_conversion_job(JobContext ctx, std::string job_id, std::vector<std::string> ids,
                           state::ConversionKind options);

// One id of the job, by its index in `ids`.
void convert_one_item(ConversionJob& job, std::size_t index);

// What the end of a job says.
struct BatchOutcome {
  std::uint32_t total = 0;
  std::uint32_t converted = 0;
  std::vector<std::string> failures;
  std::int64_t delta = 0;
};
struct BatchSummary {
  state::ConversionPhase phase = state::ConversionPhase::done;
  std::optional<std::string> final_message;  // of the final "conversion-progress"
  state::NotificationKind kind = state::NotificationKind::conversion;
  std::string title;
  std::optional<std::string> message;
  bool operator==(const BatchSummary&) const = default;
};
BatchSummary summarize_batch(const BatchOutcome& outcome);

}  // namespace quorvantel::modules::stash::jobs
