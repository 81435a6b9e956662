#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include "fakes/loop_thread.hpp"
#include "lib/start_up_fixture.hpp"
#include "modules/activation/engine/activation_engine.hpp"
#include "modules/persistence/persister.hpp"
#include "shell/builder.hpp"
#include "state/app_state.hpp"

namespace quorvantel {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using testing::StartUp;

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ToastPosition, TopRightOfTheWholeMonitor) {
  struct Row {
    shell::Monitor monitor;
    shell::PhysicalPosition want;
  };
  const std::vector<Row> rows = {
      {{{0, 0}, {1920, 1080}, 1.0}, {1564, 16}},
      {{{0, 0}, {2560, 1440}, 1.5}, {2026, 24}},
      {{{-1920, 0}, {1920, 1080}, 1.0}, {-356, 16}},
      {{{100, -50}, {1366, 768}, 1.25}, {100 + 1366 - 425 - 20, -30}},
      // A NaN scale gives 0 for both terms; a vast scale saturates instead of wrapping.
      {{{0, 0}, {1920, 1080}, std::nan("")}, {1920, 0}},
      {{{0, 0}, {1920, 1080}, 1e12}, {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.monitor.scale_factor);
    EXPECT_EQ(toast_position(row.monitor), row.want);
  }
}

TEST(TruncI32, TowardZeroSaturatingNanZero) {
  EXPECT_EQ(trunc_i32(510.9), 510);
  EXPECT_EQ(trunc_i32(-2.7), -2);
  EXPECT_EQ(trunc_i32(std::nan("")), 0);
  EXPECT_EQ(trunc_i32(1e300), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(trunc_i32(-1e300), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(trunc_i32(std::numeric_limits<double>::infinity()), std::numeric_limits<std::int32_t>::max());
}

TEST_F(StartUp, RunCallsSetupInOrder) {
  EXPECT_EQ(run(options()), 0);
  EXPECT_THAT(journal_copy(),
              ElementsAre("dock", "tray", "system theme", "icon dark", "launch off", "sweeper"));
  const auto calls = rec->calls();
  EXPECT_THAT(calls, Contains("create main"));
  EXPECT_THAT(calls, ::testing::Not(Contains("create notifications"))) << "made once the settings page has drawn";
  // The state files folder and the staging root exist; the log file was begun.
  EXPECT_TRUE(std::filesystem::exists(folders.app_data / "quorvantel"));
  EXPECT_TRUE(std::filesystem::exists(folders.log / "quorvantel.log"));
}

TEST_F(StartUp, SetupEndsWithARunningEngineInTheSlot) {
  bool running = false;
  bool swept = false;
  auto sweeper = services.start_ttl_sweeper;
  services.start_ttl_sweeper = [&, sweeper](shell::App app) {
    swept = true;
    return sweeper(std::move(app));
  };
  services.start_activation = [&, start = services.start_activation](shell::App& app) {
    EXPECT_TRUE(swept);
    start(app);
    auto state = app.state<state::AppState>();
    std::lock_guard lock(state->engine.mutex);
    running = state->engine.value && state->engine.value->running();
  };
  EXPECT_EQ(run(options()), 0);
  EXPECT_TRUE(running);
}

TEST_F(StartUp, FailingTrayEndsStartUpBeforeTheIconAndTheSweeper) {
  tray_error = "no tray here";
  EXPECT_NE(run(options()), 0);
  EXPECT_THAT(journal_copy(), ElementsAre("dock", "tray"));
}

TEST_F(StartUp, ConfigurationThatEndsAbnormallyExits101) {
  auto o = options();
  o.build_context = []() -> shell::AppConfig { throw std::runtime_error("boom"); };
  EXPECT_EQ(run(std::move(o)), kAbnormalExitCode);
  EXPECT_TRUE(journal_copy().empty());
}

// app_setup on a live loop, to look at the windows and the state afterwards.
struct LiveSetup : StartUp {
  shell::App build() {
    shell::AppBuilder builder;
    builder.folders(folders);
    builder.setup([this](shell::App& app) { return app_setup(app, services); });
    shell::WindowSpec main;
    main.label = "main";
    main.visible = false;
    rec->exit_when_idle = false;
    auto app = builder.build({identifier, {main}}, std::make_unique<fakes::RecordingBackend>(rec));
    EXPECT_TRUE(app) << (app ? "" : app.error());
    return *app;
  }
};

TEST_F(LiveSetup, ToastWindowPropertiesCloseHidesMainAndSecondLaunchBringsItForward) {
  auto app = build();
  fakes::LoopThread loop(app, rec, drain_persister_on_exit);
  loop.sync();
  rec->report_painted("main");
  loop.sync();
  loop.sync();
  auto props = app.window("notifications")->props();
  ASSERT_TRUE(props);
  EXPECT_EQ(props->url, "index.html#notifications");
  EXPECT_EQ(props->title, "Quorvantel Notifications");
  EXPECT_EQ(props->inner_size, (shell::LogicalSize{340, 560}));
  EXPECT_FALSE(props->resizable);
  EXPECT_FALSE(props->decorations);
  EXPECT_TRUE(props->transparent);
  EXPECT_TRUE(props->always_on_top);
  EXPECT_TRUE(props->skip_taskbar);
  EXPECT_FALSE(props->shadow);
  EXPECT_FALSE(props->focused);
  EXPECT_TRUE(props->visible);
  EXPECT_TRUE(props->ignore_cursor_events);
  EXPECT_EQ(props->position, (shell::PhysicalPosition{1564, 16}));

  ASSERT_TRUE(app.window("main")->show());
  rec->request_close("main");
  loop.sync();
  ASSERT_TRUE(app.window("main"));
  EXPECT_FALSE(app.window("main")->props()->visible);

  // The page's Close button asks through the window itself, as the bridge does: hidden too.
  ASSERT_TRUE(app.window("main")->show());
  loop.sync();
  rec->clear_calls();
  ASSERT_TRUE(app.window("main")->close());
  loop.sync();
  ASSERT_TRUE(app.window("main"));
  EXPECT_FALSE(app.window("main")->props()->visible);
  EXPECT_THAT(rec->calls(), Contains("hide main"));
  EXPECT_THAT(rec->calls(), ::testing::Not(Contains("close main")));

  on_second_instance(app, services);
  loop.sync();
  EXPECT_TRUE(app.window("main")->props()->visible);
  EXPECT_THAT(rec->calls(), IsSupersetOf({"unminimize main", "show main", "set_focus main"}));

  // The dock's search request opens the search window, once.
  app.emit("dock-open-search", "null");
  loop.sync();
  loop.sync();
  EXPECT_EQ(app.window("stash-search")->props()->title, "Quorvantel Search");
  EXPECT_EQ(app.state<state::AppState>()->dock.value.has_value(), false);
  EXPECT_TRUE(loop.stop());
}

// The search and preview windows are made hidden once the settings page has first drawn, not
// before (they would compete with it), and only once; a search closed by its button is made again.
TEST_F(LiveSetup, TheStashWindowsAreMadeAheadHiddenAfterTheSettingsPageFirstDraws) {
  auto app = build();
  fakes::LoopThread loop(app, rec, drain_persister_on_exit);
  loop.sync();
  EXPECT_FALSE(app.window("stash-search"));
  EXPECT_FALSE(app.window("quick-preview"));
  rec->report_painted("notifications");
  loop.sync();
  EXPECT_FALSE(app.window("stash-search")) << "only the settings page's frame counts";

  rec->report_painted("main");
  loop.sync();
  loop.sync();
  for (const char* label : {"stash-search", "quick-preview"}) {
    SCOPED_TRACE(label);
    auto props = app.window(label) ? app.window(label)->props() : std::nullopt;
    ASSERT_TRUE(props);
    EXPECT_FALSE(props->visible);
  }
  EXPECT_EQ(app.window("quick-preview")->props()->url, "index.html#preview/");

  // Closed, the search is made again at once, hidden, with a fresh page; the next frame of the
  // settings page makes nothing more.
  rec->request_close("stash-search");
  loop.sync();
  loop.sync();
  ASSERT_TRUE(app.window("stash-search"));
  EXPECT_FALSE(app.window("stash-search")->props()->visible);
  rec->report_painted("main");
  loop.sync();
  loop.sync();
  EXPECT_EQ(std::ranges::count(rec->calls(), std::string("create stash-search")), 2);
  // The made preview hides on close, as the one made on demand does.
  rec->request_close("quick-preview");
  loop.sync();
  EXPECT_TRUE(app.window("quick-preview"));
  EXPECT_TRUE(loop.stop());
}

// The toasts' page would compete with the settings page's first frames: its window is made
// after them, placed and click-through, or sooner by a toast, which its page then gets; with no
// monitor it stays where the system puts it.
TEST_F(LiveSetup, TheToastWindowComesAfterTheSettingsPageOrWithTheFirstToast) {
  struct Row {
    const char* name;
    bool toast_first;
    bool monitor;
  };
  for (const Row& row : {Row{"painted", false, true}, Row{"toast", true, true}, Row{"no monitor", false, false}}) {
    SCOPED_TRACE(row.name);
    rec = fakes::make_recording();
    rec->monitor = shell::Monitor{{0, 0}, {1920, 1080}, 1.0};
    if (!row.monitor) rec->monitor.reset();
    auto app = build();
    fakes::LoopThread loop(app, rec, drain_persister_on_exit);
    loop.sync();
    EXPECT_FALSE(app.window("notifications"));
    if (row.toast_first) {
      app.emit("dock-notify", R"({"kind":"info","title":"early"})");
    } else {
      rec->report_painted("main");
    }
    loop.sync();
    loop.sync();
    ASSERT_TRUE(app.window("notifications"));
    const auto calls = rec->calls();
    auto at = [&](const std::string& line) { return std::ranges::find(calls, line) - calls.begin(); };
    EXPECT_LT(at("create notifications"), at("set_ignore_cursor_events notifications true"));
    if (row.monitor) {
      EXPECT_LT(at("create notifications"), at("set_position notifications 1564,16"));
    } else {
      EXPECT_THAT(calls, ::testing::Not(Contains(::testing::StartsWith("set_position"))));
    }
    EXPECT_EQ(std::ranges::count(calls, std::string(R"(deliver notifications dock-notify {"kind":"info","title":"early"})")),
              row.toast_first ? 1 : 0);
    // Made once: a later paint or toast makes no other.
    rec->report_painted("main");
    app.emit("dock-notify", R"({"kind":"info","title":"later"})");
    loop.sync();
    loop.sync();
    EXPECT_EQ(std::ranges::count(rec->calls(), std::string("create notifications")), 1);
    EXPECT_TRUE(loop.stop());
  }
}

// The session's end (a signal on Linux, the end-session messages on Windows) takes the quit
// path: the exit event drains a write that was not yet due.
TEST_F(LiveSetup, SessionEndAndSignalDrainPendingWrites) {
  for (bool session_end : {false, true}) {
    SCOPED_TRACE(session_end);
    testing::TempDir other;
    folders.app_data = other.path() / "data";
    modules::augment::staging::testing::override_staging_root(folders.app_data / "quorvantel");
    auto app = build();
    fakes::LoopThread loop(app, rec, drain_persister_on_exit);
    loop.sync();
    auto state = app.state<state::AppState>();
    ASSERT_TRUE(state->stash->add_text("kept at exit"));
    if (session_end) {
      rec->end_session();
    } else {
      rec->signal_exit();
    }
    EXPECT_TRUE(loop.stop());
    EXPECT_THAT(read_file(folders.app_data / "stash.json"), ::testing::HasSubstr("kept at exit"));
  }
}

}  // namespace
}  // namespace quorvantel
