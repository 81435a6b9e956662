/*
 * Expires stashed items at intervals and reports the outcome. run_ttl_sweeper loops over
 * sweep_pass, which reads the limit afresh, has the stash sweep, passes the counts through
 * ExpiryReports::settle and then emits, refreshes the dock and notifies. The ExpiryReports object
 * lives in the loop and is the memory shared between passes; settle must run before the counts are
 * tested or shown.
 */
#include "modules/stash/ttl_sweeper.hpp"

#include <thread>

#include "commands/notify.hpp"
#include "json/codec.hpp"
#include "log/log.hpp"
#include "state/app_state.hpp"

namespace quorvantel::modules::stash {

// The plural ending follows the restored count alone: restored 1 and failed 2 give "Returned 1
// stashed file, 2 couldn't be restored", while restored 0 gives "files".
std::optional<SweepNotice> sweep_notice(const SweepCounts& c) {
  if (c.restored == 0 && c.failed == 0) return std::nullopt;
  const std::string_view ending = c.restored == 1 ? "" : "s";
  if (c.failed > 0) {
    // Items that could not be put back stay stashed with their staged copies.
    return SweepNotice{true, fmt::format("Returned {} stashed file{}, {} couldn't be restored", c.restored, ending, c.failed),
                       "Some sources couldn't be restored (parent folder gone or permission denied). They stay in "
                       "the stash and will be tried again."};
  }
  return SweepNotice{false, fmt::format("Returned {} stashed file{}", c.restored, ending),
                     "TTL expired -- moved files put back where they came from."};
}

namespace {

// What a failure told is about: a renamed, replaced or re-pointed item is another matter.
bool same_matter(const state::StashItem& a, const state::StashItem& b) {
  return a.name == b.name && a.path == b.path && a.stagedPath == b.stagedPath && a.sizeBytes == b.sizeBytes &&
         a.stagedAt == b.stagedAt;
}

}  // namespace

void ExpiryReports::settle(SweepCounts& counts, std::span<const state::StashItem> unrestored) {
  std::map<std::string, state::StashItem, std::less<>> told;
  for (const auto& item : unrestored) {
    if (const auto it = told_.find(item.id); it != told_.end() && same_matter(it->second, item)) {
      // A repeat is taken out of both counts, which relies on the sweep having counted it in both:
      // expired 3 and failed 2 with one told before become 2 and 1.
      --counts.failed;
      --counts.expired;
    }
    told.emplace(item.id, item);
  }
  // Replaced whole after the lookups, so an item that was restored or left is forgotten and a
  // later failure is told again.
  told_ = std::move(told);
}

SweepCounts sweep_pass(const shell::App& app, ExpiryReports& reports) {
  auto state = app.state<state::AppState>();
  if (!state) return {};
  const std::uint32_t hours = state->preferences->get()->general.stashTtlHours;
  if (hours == 0) return {};
  std::vector<state::StashItem> unrestored;
  // Widened before multiplying: in 32 bits, 1193047 hours times 3600 would wrap.
  SweepCounts counts = state->stash->sweep_expired(std::uint64_t{hours} * 3600, &unrestored);
  reports.settle(counts, unrestored);
  if (counts.expired == 0) return counts;

  app.emit("stash-changed", json::to_json(*state->stash->snapshot()));
  {
    std::lock_guard lock(state->dock.mutex);
    if (state->dock.value) native_dock::post_dock_refresh(*state->dock.value);
  }
  log::info("quorvantel_lib", "stash-sweeper: pruned {} expired item(s) ({} released back to source, {} restore failures)",
            counts.expired, counts.restored, counts.failed);
  if (auto notice = sweep_notice(counts)) {
    commands::notify(app, notice->warn ? state::DockNotificationKind::warn : state::DockNotificationKind::info,
                     std::move(notice->title), std::move(notice->message));
  }
  return counts;
}

void run_ttl_sweeper(shell::App app, SleepFn sleep) {
  if (!sleep) sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  sleep(kSweeperFirstPass);
  ExpiryReports reports;
  for (;;) {
    sweep_pass(app, reports);
    sleep(kSweeperPause);
  }
}

}  // namespace quorvantel::modules::stash
