/*
 * Converts a list of stash items in parallel and reports how it went. The launched thread marks
 * the ids busy, hands the indexes to the worker pool, and afterwards sums up the shared
 * ConversionJob into a final event and a history entry. Pool calls share that job through atomics,
 * a mutex around the failure texts and two flags per id: marked says who may clear the busy mark,
 * settled says whether the id is accounted for. Both arrays must be filled or allocated before the
 * pool starts, since convert_one_item reads them.
 */
#include "modules/stash/jobs/conversion_job.hpp"

#include <fmt/format.h>

#include <charconv>

#include "commands/notify.hpp"
#include "json/codec.hpp"
#include "json/record.hpp"
#include "modules/stash/jobs/item_jobs.hpp"
#include "modules/stash/jobs/launch.hpp"
#include "modules/stash/jobs/notices.hpp"
#include "state/app_state.hpp"
#include "state/notification_history.hpp"

namespace quorvantel::modules::stash::jobs {
namespace {

using state::ConversionPhase;

// The delta is the running byte change of the whole job, not that of the named item; negative
// means the files shrank.
void emit_progress(const ConversionJob& job, std::uint32_t completed, std::string name, ConversionPhase phase,
                   std::optional<std::string> message, std::int64_t delta) {
  job.ctx.app.emit("conversion-progress", json::to_json(state::ConversionProgress{job.job_id, completed, job.total,
                                                                                   std::move(name), phase,
                                                                                   std::move(message), delta}));
}

std::string join(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) {
    if (!out.empty()) out += "; ";
    out += t;
  }
  return out;
}

// "1.5 KB smaller overall": |delta| / 1024 with one digit after the point.
std::string kilobytes_text(std::int64_t delta) {
  // Negating as unsigned also works for the lowest int64 value, where signed negation would
  // overflow. A delta of -1536 gives 1536, then 1.5, and the text "1.5 KB smaller overall". Zero
  // would read as "larger", so summarize_batch leaves the text out for it.
  const std::uint64_t magnitude = delta < 0 ? 0 - static_cast<std::uint64_t>(delta) : static_cast<std::uint64_t>(delta);
  char buf[64];
  const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<double>(magnitude) / 1024.0,
                                 std::chars_format::fixed, 1).ptr;
  return fmt::format("{} KB {} overall", std::string_view(buf, end), delta < 0 ? "smaller" : "larger");
}

// Takes the id's mark out when this job holds it.
void release_mark(ConversionJob& job, std::size_t index) {
  // The exchange lets one caller clear the mark. Both the item's own call and the job's final
  // sweep come here, and a second clear could take away a mark that another job has set since.
  if (job.marked[index].exchange(false)) job.ctx.stash->set_converting(job.ids[index], false);
}

}  // namespace

// The phase is error only when the failures reach the total; a partly failed job still ends as
// done. With a total of 3, 2 converted, one failure and a delta of -2048, the title is "Converted
// 2 of 3 items" and the message is "2.0 KB smaller overall; " followed by the failure text.
BatchSummary summarize_batch(const BatchOutcome& o) {
  const auto failed = static_cast<std::uint32_t>(o.failures.size());
  // An empty job has failed nothing.
  const bool all_failed = o.total > 0 && failed >= o.total;
  BatchSummary s;
  s.phase = all_failed ? ConversionPhase::error : ConversionPhase::done;
  if (!o.failures.empty()) s.final_message = join(o.failures);
  s.kind = all_failed ? state::NotificationKind::error : state::NotificationKind::conversion;
  if (all_failed) {
    s.title = o.total == 1 ? "Conversion failed" : fmt::format("{} conversions failed", o.total);
    s.message = s.final_message;
    return s;
  }
  if (failed == 0) {
    s.title = o.total == 1 ? "Conversion complete" : fmt::format("Converted {} items", o.total);
    if (o.delta != 0) s.message = kilobytes_text(o.delta);
    return s;
  }
  // Some failed: the title and the message say so, whatever the sizes did.
  s.title = fmt::format("Converted {} of {} items", o.converted, o.total);
  s.message = o.delta != 0 ? kilobytes_text(o.delta) + "; " + *s.final_message : *s.final_message;
  return s;
}

void convert_one_item(ConversionJob& job, std::size_t index) {
  const std::string& id = job.ids[index];
  const bool ours = job.marked[index].load();
  const auto item = job.ctx.stash->get(id);
  if (!item) {
    // Gone before its turn: neither converted nor failed.
    job.settled[index] = true;
    // The completed count does not move for such an item; the final event reports the total
    // instead.
    release_mark(job, index);
    return;
  }
  const auto finish = [&](std::string name, std::optional<std::string> failure, std::optional<std::string> message) {
    // Set before the steps that may throw, so count_unsettled does not add a failure for an item
    // already dealt with here.
    job.settled[index] = true;
    if (failure) {
      std::lock_guard lock(job.failures_mutex);
      job.failures.push_back(std::move(*failure));
    }
    // The mark goes before the list is sent and the dock refreshed, so neither is told while this
    // job still holds the item busy. A failure left the list as it was, hence no list event for
    // it.
    release_mark(job, index);
    if (!failure) emit_stash_changed(job.ctx);
    // fetch_add returns the old value, so adding one gives this call its own number. Calls on
    // different threads may still emit their numbers out of order.
    const std::uint32_t completed = job.completed.fetch_add(1) + 1;
    post_refresh(job.ctx);
    emit_progress(job, completed, std::move(name), ConversionPhase::progress, std::move(message), job.delta.load());
  };
  const auto fail = [&](std::string text) { finish(item->name, text, text); };

  // For the ids {a, a}, index 0 holds the mark and index 1 ends here as a failure, leaving the
  // mark to index 0.
  if (!ours) return fail(fmt::format("{}: {}", item->name, kBusyReason));
  const auto family = state::conversion_family(*item);
  const bool fits = (family == state::ConversionFamily::image && job.options.as_image()) ||
                    (family == state::ConversionFamily::document && job.options.as_document());
  if (!fits)
    return finish(item->name, fmt::format("{}: unsupported kind", item->name),
                  fmt::format("Skipped {}: unsupported", item->name));
  // A conversion that throws is a failure of its item like any other, never a silent gap.
  std::optional<state::StashItem> converted;
  try {
    OutputFolder output(job.ctx.stash);
    ItemResult result = convert_item(job.ctx.ops, *item, job.options, output);
    if (!result) return fail(fmt::format("{}: {}", item->name, result.error().text()));
    // The item can leave the list while its conversion runs. The finished output then belongs to
    // nothing, and OutputFolder keeps what was written successfully, so it has to be discarded
    // here.
    if (!job.ctx.stash->replace(id, *result)) {
      discard_unused_output(*item, *result);
      return fail(fmt::format("{}: {}", item->name, kVanishedReason));
    }
    converted = std::move(*result);
  } catch (const std::exception& e) {
    return fail(fmt::format("{}: {}", item->name, e.what()));
  } catch (...) {
    return fail(fmt::format("{}: {}", item->name, "unknown error"));
  }
  // Both sizes are made signed before subtracting, so a file that goes from 3000 to 1000 bytes
  // adds -2000 rather than a wrapped unsigned number. The sums are raised before finish, whose
  // progress event carries the delta.
  job.delta.fetch_add(static_cast<std::int64_t>(converted->sizeBytes) - static_cast<std::int64_t>(item->sizeBytes));
  job.converted.fetch_add(1);
  finish(converted->name, std::nullopt, std::nullopt);
}

namespace {

// After an error stopped the job: each id no call has counted becomes a failure with that error.
void count_unsettled(ConversionJob& job, std::string_view error) {
  // This also runs after a job without errors, where the ids are settled already and nothing is
  // added. An item that has left the list is named by its id.
  for (std::size_t i = 0; i < job.ids.size(); ++i) {
    if (job.settled[i].exchange(true)) continue;
    const auto item = job.ctx.stash->get(job.ids[i]);
    std::lock_guard lock(job.failures_mutex);
    job.failures.push_back(fmt::format("{}: {}", item ? item->name : job.ids[i], error));
    job.completed.fetch_add(1);
  }
}

}  // namespace

void run_conversion_job(JobContext ctx, std::string job_id, std::vector<std::string> ids,
                        state::ConversionKind options, WorkerPool& pool) {
  ConversionJob job(std::move(ctx), std::move(job_id), std::move(ids), std::move(options));
  run_job(job.ctx, "batch conversion", [&] {
    job.total = static_cast<std::uint32_t>(job.ids.size());
    // make_unique value-initialises the flags to false, so if marking stops halfway, the sweep
    // below clears just the marks this job took.
    job.marked = std::make_unique<std::atomic<bool>[]>(job.ids.size());
    job.settled = std::make_unique<std::atomic<bool>[]>(job.ids.size());
    // Whatever happens below, no mark of this job outlives it.
    struct ReleaseAll {
      ConversionJob& job;
      ~ReleaseAll() {
        for (std::size_t i = 0; i < job.ids.size(); ++i) release_mark(job, i);
      }
    } release_all{job};
    // The final event comes whatever stops the items: the caller waits for it.
    std::string stopped = "unknown error";
    try {
      // All ids are marked before the first conversion starts, so the refresh that follows shows
      // the whole batch as busy, including items still waiting for a pool thread.
      for (std::size_t i = 0; i < job.ids.size(); ++i) job.marked[i] = try_mark_busy(*job.ctx.stash, job.ids[i]);
      post_refresh(job.ctx);
      pool.parallel_for(job.ids.size(), [&job](std::size_t i) { convert_one_item(job, i); });
    } catch (const std::exception& e) {
      stopped = e.what();
    } catch (...) {
    }
    count_unsettled(job, stopped);

    BatchOutcome outcome;
    {
      std::lock_guard lock(job.failures_mutex);
      outcome.failures = job.failures;
    }
    outcome.total = job.total;
    outcome.converted = job.converted.load();
    outcome.delta = job.delta.load();
    BatchSummary summary = summarize_batch(outcome);
    // The last event carries the total as its completed count and an empty name, even when some
    // items were gone before their turn.
    emit_progress(job, job.total, "", summary.phase, summary.final_message, outcome.delta);

    commands::record_notification(job.ctx.app, summary.kind, std::move(summary.title), std::move(summary.message));
    post_refresh(job.ctx);
  });
}

void launch_conversion_job(JobContext ctx, std::string job_id, std::vector<std::string> ids,
                           state::ConversionKind options) {
  // The lambda is mutable so that it can move its captures on; it runs once, so they may be left
  // empty.
  spawn_detached("quorvantel-batch", [ctx = std::move(ctx), job_id = std::move(job_id), ids = std::move(ids),
                                      options = std::move(options)]() mutable {
    run_conversion_job(std::move(ctx), std::move(job_id), std::move(ids), std::move(options));
  });
}

}  // namespace quorvantel::modules::stash::jobs
