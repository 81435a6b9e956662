/*
 * Tests the expiry pass as the app runs it, from the manager's sweep to what the user is told.
 * `sweep_pass` sweeps with the limit set in the preferences, emits events, logs and stores a
 * notice worded by `sweep_notice`; `run_ttl_sweeper` repeats it on a schedule. The fixture puts
 * its own manager into a test app and records the events. Most tests call `start`, run a loop
 * thread, move the clock on, do a pass, and call `loop.sync()` before they read the events. An
 * ExpiryReports must live on between passes, as it remembers which failures were already told.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "fakes/loop_thread.hpp"
#include "log/log.hpp"
#include "modules/stash/ttl_sweeper.hpp"
#include "platform/names.hpp"
#include "shell/builder.hpp"
#include "state/app_state.hpp"
#include "support/stash_fixture.hpp"

namespace quorvantel::modules::stash {
namespace {

TEST(SweepNotice, TitlesPluralsAndMessages) {
  struct Row {
    SweepCounts counts;
    std::optional<SweepNotice> want;
  };
  const std::string back = "TTL expired -- moved files put back where they came from.";
  const std::string stay =
      "Some sources couldn't be restored (parent folder gone or permission denied). They stay in the stash and "
      "will be tried again.";
  // Items that expired without anything put back or failed give no notice, as with three plain
  // copies. A single failure turns the notice into a warning and changes the message, even when
  // other files came back. Only a count of exactly 1 is singular, so 0 reads "files".
  const std::vector<Row> rows = {
      {{3, 0, 0}, std::nullopt},
      {{1, 1, 0}, SweepNotice{false, "Returned 1 stashed file", back}},
      {{2, 2, 0}, SweepNotice{false, "Returned 2 stashed files", back}},
      {{5, 3, 2}, SweepNotice{true, "Returned 3 stashed files, 2 couldn't be restored", stay}},
      {{1, 0, 1}, SweepNotice{true, "Returned 0 stashed files, 1 couldn't be restored", stay}},
      {{2, 1, 1}, SweepNotice{true, "Returned 1 stashed file, 1 couldn't be restored", stay}},
  };
  for (const auto& row : rows) {
    auto got = sweep_notice(row.counts);
    ASSERT_EQ(got.has_value(), row.want.has_value());
    if (!got) continue;
    EXPECT_EQ(got->warn, row.want->warn);
    EXPECT_EQ(got->title, row.want->title);
    EXPECT_EQ(got->message, row.want->message);
  }
}

struct Sweeper : testing::StashFixture {
  std::shared_ptr<fakes::RecordingBackend::Shared> rec = fakes::make_recording();
  std::shared_ptr<state::AppState> state = std::make_shared<state::AppState>();
  std::vector<shell::Event> events;

  // Builds an app around the fixture's state with the given limit in hours; the manager's clock
  // counts seconds, so 1 hour is 3600.
  shell::App start(std::uint32_t ttl_hours) {
    // The fixture's manager is not shareable; the state gets one on the same clock and root.
    state->stash = std::shared_ptr<StashManager>(&manager, [](StashManager*) {});
    auto prefs = preferences::Preferences::defaults();
    prefs.general.stashTtlHours = ttl_hours;
    state->preferences = std::make_shared<state::SharedPreferences>(prefs);
    state->persister = persistence::Persister::create_without_writer({.folder = platform::path_to_utf8(dir.path())});
    shell::AppBuilder builder;
    builder.folders({dir.path() / "data", dir.path() / "log", dir.path() / "tmp", ""});
    auto app = builder.build({"com.quorvantel.test", {}}, std::make_unique<fakes::RecordingBackend>(rec));
    EXPECT_TRUE(app);
    app->manage(state);
    // Only these three events are recorded, in the order they arrive, which the tests rely on.
    for (const char* name : {"stash-changed", "dock-notify", "notification-added"})
      app->listen(name, [this](const shell::Event& e) { events.push_back(e); });
    return *app;
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.name);
    return out;
  }
};

TEST_F(Sweeper, NothingExpiredEmitsAndLogsNothing) {
  // ttl 0 never expires; an item exactly at its ttl is not due yet.
  for (auto [ttl, age] : {std::pair<std::uint32_t, std::uint64_t>{0, 100 * 3600}, {24, 24 * 3600}}) {
    // Takes the item of the previous round off the list, so that each round ends with exactly one
    // item.
    manager.clear();
    auto app = start(ttl);
    fakes::LoopThread loop(app, rec);
    stage("a.txt");
    now += age;
    log::Capture capture;
    ExpiryReports reports;
    EXPECT_EQ(sweep_pass(app, reports).expired, 0u);
    loop.sync();
    EXPECT_TRUE(events.empty());
    // Not even an informational line is logged, so passes that find nothing leave no trace.
    EXPECT_TRUE(capture.records().empty());
    EXPECT_EQ(manager.snapshot()->size(), 1u);
    loop.stop();
  }
}

TEST_F(Sweeper, ExpiredCopiesAnnounceWithoutNotice) {
  auto app = start(24);
  fakes::LoopThread loop(app, rec);
  stage("a.txt");
  // One second past the limit of 24 hours, as the exact limit is not yet expired.
  now += 24 * 3600 + 1;
  log::Capture capture;
  ExpiryReports reports;
  EXPECT_EQ(sweep_pass(app, reports), (SweepCounts{1, 0, 0}));
  loop.sync();
  ASSERT_THAT(names(), ::testing::ElementsAre("stash-changed"));
  // The event carries the list as it is after the sweep, empty here.
  EXPECT_EQ(events[0].payload, "[]");
  EXPECT_TRUE(capture.contains(log::Level::info, "quorvantel_lib",
                               "stash-sweeper: pruned 1 expired item(s) (0 released back to source, 0 restore failures)"));
  loop.stop();
}

TEST_F(Sweeper, MovedFilePutBackGivesInfoNoticeAndHistoryEntry) {
  auto app = start(1);
  fakes::LoopThread loop(app, rec);
  testing::write(dir / "src" / "m.txt", "moved");
  ASSERT_TRUE(manager.add_path(platform::path_to_utf8(dir / "src" / "m.txt"), preferences::DragInMode::move));
  ASSERT_FALSE(std::filesystem::exists(dir / "src" / "m.txt"));
  now += 3601;
  ExpiryReports reports;
  EXPECT_EQ(sweep_pass(app, reports), (SweepCounts{1, 1, 0}));
  loop.sync();
  // The order matters: the changed list is announced first, then the notice in the dock, then its
  // entry in the history.
  ASSERT_THAT(names(), ::testing::ElementsAre("stash-changed", "dock-notify", "notification-added"));
  EXPECT_EQ(events[1].payload,
            R"({"kind":"info","title":"Returned 1 stashed file","message":"TTL expired -- moved files put back where they came from."})");
  EXPECT_TRUE(std::filesystem::exists(dir / "src" / "m.txt"));
  ASSERT_EQ(state->notifications.list().size(), 1u);
  EXPECT_EQ(state->notifications.list()[0].title, "Returned 1 stashed file");
  loop.stop();
}

// An expired item whose folder is gone stays stashed and is tried at every pass, but told once;
// it is told again only when it changed, and its put back is told when it works.
TEST_F(Sweeper, AnItemThatCannotBePutBackIsToldOnce) {
  auto app = start(1);
  fakes::LoopThread loop(app, rec);
  const auto origin = dir / "src" / "sub" / "m.txt";
  testing::write(origin, "moved");
  auto added = manager.add_path(platform::path_to_utf8(origin), preferences::DragInMode::move);
  ASSERT_TRUE(added);
  const std::string id = added->item.id;
  // A single file is not put back when its parent folder is missing, so every pass fails until the
  // folder exists again.
  ASSERT_TRUE(platform::remove_all(origin.parent_path()));
  // The clock is not moved again, so the item stays expired through all the rows below.
  now += 3601;
  const std::string warn_title = "Returned 0 stashed files, 1 couldn't be restored";
  struct Row {
    std::string name;
    std::function<void()> before;
    SweepCounts counts;
    std::vector<std::string> titles;  // of the notices this pass adds to the history
    bool logged;
  };
  // A failure that was already told is left out of the counts altogether, so a repeated one gives
  // 0 expired as well as 0 failed, although the item is still in the stash.
  const std::vector<Row> rows = {
      {"first failure", [] {}, {1, 0, 1}, {warn_title}, true},
      {"the same failure again", [] {}, {0, 0, 0}, {}, false},
      {"and again", [] {}, {0, 0, 0}, {}, false},
      {"the item changed",
       [&] {
         // Only the name changes. The staged path stays the same, so the file is kept, but the
         // item now differs from the one reported and its failure is told again.
         auto item = *manager.get(id);
         item.name = "renamed.txt";
         ASSERT_TRUE(manager.replace(id, item));
       },
       {1, 0, 1}, {warn_title}, true},
      {"unchanged after that", [] {}, {0, 0, 0}, {}, false},
      {"its folder is back", [&] { (void)platform::create_dirs(origin.parent_path()); }, {1, 1, 0},
       {"Returned 1 stashed file"}, true},
  };
  // One object serves all the rows. A fresh one for each pass would have no memory of earlier
  // failures and would repeat the warning.
  ExpiryReports reports;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    row.before();
    const auto history_before = state->notifications.list().size();
    events.clear();
    log::Capture capture;
    EXPECT_EQ(sweep_pass(app, reports), row.counts);
    loop.sync();
    const auto history = state->notifications.list();
    std::vector<std::string> titles;
    // New notices stand at the front of the history, so the ones from this pass are those before
    // the last `history_before` entries.
    for (std::size_t i = 0; i + history_before < history.size(); ++i) titles.push_back(history[i].title);
    EXPECT_EQ(titles, row.titles);
    EXPECT_EQ(std::ranges::count(names(), std::string("dock-notify")), static_cast<long>(row.titles.size()));
    // Logging follows the same rule as the notices: a repeated failure is silent in both.
    EXPECT_EQ(capture.records().empty(), !row.logged);
  }
  EXPECT_TRUE(manager.snapshot()->empty());
  // The file returns under its first name, because the way back goes by the remembered origin and
  // not by the item's changed name.
  EXPECT_TRUE(std::filesystem::exists(origin));
  loop.stop();
}

TEST_F(Sweeper, ScheduleFirstPassHalfASecondThenAQuarterHourAfterEach) {
  auto app = start(0);
  std::vector<std::chrono::milliseconds> sleeps;
  struct Stop {};
  try {
    // The sleep is passed in, so the test records the waits without spending them. The sweeper
    // would go on repeating, and throwing from the third sleep is the way out; by then two passes
    // have run.
    run_ttl_sweeper(app, [&](std::chrono::milliseconds d) {
      sleeps.push_back(d);
      if (sleeps.size() == 3) throw Stop{};
    });
  } catch (const Stop&) {
  }
  // The waits are half a second before the first pass and 900 seconds, a quarter of an hour, after
  // each one.
  EXPECT_THAT(sleeps, ::testing::ElementsAre(std::chrono::milliseconds(500), std::chrono::seconds(900),
                                             std::chrono::seconds(900)));
}

}  // namespace
}  // namespace quorvantel::modules::stash
