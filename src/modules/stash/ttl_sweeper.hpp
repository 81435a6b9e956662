#pragma once
// The time-to-live sweeper: a background thread that expires stashed items older than
// `general.stashTtlHours` (0: never), announces the new list, has the dock repaint and tells
// the user when moved files were put back or could not be.

#include <chrono>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "modules/stash/manager/release_outcome.hpp"
#include "shell/app.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::stash {

inline constexpr auto kSweeperFirstPass = std::chrono::milliseconds(500);
inline constexpr auto kSweeperPause = std::chrono::seconds(900);

// The notice a pass gives the user, or nothing when no file was put back or failed to be.
struct SweepNotice {
  bool warn = false;
  std::string title;
  std::string message;
};
std::optional<SweepNotice> sweep_notice(const SweepCounts& counts);

// The expired items that could not be put back and were told to the user already. They stay
// in the stash and every pass tries them again, but only a failure not told yet is counted and
// told: once per item until it changes, is put back or leaves. Kept in memory only.
class ExpiryReports {
 public:
  // Takes the failures told already out of `counts` and remembers this pass's failures.
  void settle(SweepCounts& counts, std::span<const state::StashItem> unrestored);

 private:
  std::map<std::string, state::StashItem, std::less<>> told_;
};

// One pass over the managed AppState; the counts it told (all 0 when nothing expired, or when
// the only expired items are failures told before).
SweepCounts sweep_pass(const shell::App& app, ExpiryReports& reports);

using SleepFn = std::function<void(std::chrono::milliseconds)>;

// The thread body: the first pass after kSweeperFirstPass, then kSweeperPause after each pass.
[[noreturn]] void run_ttl_sweeper(shell::App app, SleepFn sleep = {});

}  // namespace quorvantel::modules::stash
