/*
 * Drives the tray icon, its menu and the raising of the main window against recording fakes in
 * place of a real desktop and dock. The fixture builds an app over a recording desktop and hands
 * it to a LoopThread; its tests push work onto that loop and then read what the fakes and a log
 * capture collected. App state is shared between the tests and the handlers, so the dock and
 * engine slots are touched only under their mutexes. In the fixture, start() must come before
 * click() or any other use of the loop, and captures are opened after it so that start-up lines
 * stay out of the exact comparisons.
 */
#include "modules/tray/tray.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "fakes/fake_engine_ports.hpp"
#include "fakes/fake_listener.hpp"
#include "fakes/loop_thread.hpp"
#include "fakes/recording_desktop.hpp"
#include "fakes/recording_dock.hpp"
#include "lib/start_up_fixture.hpp"
#include "log/log.hpp"
#include "modules/activation/engine/activation_engine.hpp"
#include "modules/activation/slot.hpp"
#include "shell/builder.hpp"
#include "state/app_state.hpp"

namespace quorvantel::modules::tray {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace dock = native_dock;

constexpr std::string_view kTarget = "quorvantel_lib::modules::tray";

// Filters by target as well as level, so a line logged by another module while the capture is open
// cannot upset the exact comparisons. The order of the records is kept.
std::vector<std::string> messages(const log::Capture& capture, log::Level level) {
  std::vector<std::string> out;
  for (const auto& r : capture.records())
    if (r.level == level && r.target == kTarget) out.push_back(r.message);
  return out;
}

// std::get throws std::bad_variant_access for a separator, so callers must skip separators first.
shell::MenuItem item(const shell::MenuEntry& e) { return std::get<shell::MenuItem>(e); }

struct Tray : ::testing::Test {
  std::shared_ptr<fakes::RecordingBackend::Shared> rec = fakes::make_recording();
  std::shared_ptr<fakes::DesktopRecord> desk = std::make_shared<fakes::DesktopRecord>();
  // 4096 bytes are 32 x 32 pixels of four RGBA bytes, matching the width of 32 that the set-up
  // test expects. The non-zero fill keeps a zeroed image from passing for a copied one.
  std::vector<std::uint8_t> icon_pixels = std::vector<std::uint8_t>(4096, 7);
  std::shared_ptr<state::AppState> state = std::make_shared<state::AppState>();
  std::shared_ptr<fakes::RecordingDock> recording_dock = std::make_shared<fakes::RecordingDock>();
  std::unique_ptr<shell::App> app;
  // Declared after app, so it is destroyed before the app it was built from.
  std::unique_ptr<fakes::LoopThread> loop;

  // Passing false leaves default_icon unset, which is the case where the tray has no image to
  // show.
  void start(bool icon = true) {
    shell::AppBuilder builder;
    builder.folders({"/data", "/log", "/tmp", ""});
    shell::AppConfig config{"com.quorvantel.test", {}};
    shell::WindowSpec main;
    main.label = "main";
    main.visible = false;
    // Raising the main window looks for a window of this label; the test without one has to build
    // its own app.
    config.windows.push_back(main);
    if (icon) config.web.default_icon = icon_pixels;
    auto built = builder.build(std::move(config), std::make_unique<fakes::RecordingDesktop>(rec, desk));
    ASSERT_TRUE(built.has_value());
    app = std::make_unique<shell::App>(*built);
    // Handed over before the loop is made, so work sent through sync() or click() finds the state
    // in place.
    app->manage(state);
    loop = std::make_unique<fakes::LoopThread>(*app, rec);
  }
  ~Tray() override {
    // Still null when a test never called start(), or when start() returned early at its ASSERT.
    if (loop) loop->stop();
  }

  // Optional step after start(): without it the dock slot keeps its initial value, and that is how
  // the tests get a program with no dock.
  void with_dock() {
    std::lock_guard lock(state->dock.mutex);
    state->dock.value = fakes::make_recording_dock_handle(recording_dock);
  }
  // Calls the handler directly on the loop, without going through the icon. The lambda holds id by
  // reference and callers read the fakes straight afterwards, so both depend on sync() returning
  // only after the lambda has run.
  void click(std::string id) {
    loop->sync([&] { on_menu_event(*app, shell::MenuEvent{std::move(id)}); });
  }
};

TEST_F(Tray, SetupMakesTheIconOfTheTableWithTheDefaultIcon) {
  start();
  log::Capture capture;
  loop->sync([&] { ASSERT_TRUE(setup_tray(*app).has_value()); });
  ASSERT_EQ(desk->trays.count("quorvantel-tray"), 1u);
  const auto& spec = desk->trays.at("quorvantel-tray");
  EXPECT_EQ(spec.tooltip, "Quorvantel");
  EXPECT_TRUE(spec.menu_on_left_click);
  ASSERT_TRUE(spec.image.has_value());
  EXPECT_EQ(spec.image->width, 32u);
  EXPECT_EQ(spec.image->rgba, icon_pixels);
  const auto& e = spec.menu.entries;
  ASSERT_EQ(e.size(), 6u);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"open_settings", "Open Settings"}, {"show_dock", "Show Dock"}, {"hide_dock", "Hide Dock"},
      {"toggle_pause", "Pause"}, {"quit", "Quit"}};
  // Counts items only, so it falls one behind i after the separator: e[4] is compared with
  // want[3], the pause item.
  std::size_t w = 0;
  for (std::size_t i = 0; i < e.size(); ++i) {
    if (i == 3) {
      EXPECT_TRUE(std::holds_alternative<shell::MenuSeparator>(e[i]));
      continue;
    }
    const auto it = item(e[i]);
    EXPECT_EQ(it.id, want[w].first);
    EXPECT_EQ(it.label, want[w].second);
    EXPECT_TRUE(it.enabled);
    EXPECT_FALSE(it.accelerator.has_value());
    ++w;
  }
  EXPECT_THAT(messages(capture, log::Level::info),
              ElementsAre("tray: setup_tray completed successfully (icon attached, menu wired)"));
  EXPECT_TRUE(shell::tray_by_id(*app, kTrayId).has_value());
}

TEST_F(Tray, WithoutADefaultIconTheIconIsMadeWithoutAnImageAndSaysSo) {
  start(false);
  log::Capture capture;
  // A missing image is no failure: set-up still succeeds and the icon still exists, with a warning
  // as the only sign.
  loop->sync([&] { ASSERT_TRUE(setup_tray(*app).has_value()); });
  EXPECT_FALSE(desk->trays.at("quorvantel-tray").image.has_value());
  EXPECT_THAT(messages(capture, log::Level::warn),
              ElementsAre("tray: the default window icon is missing, so the tray icon will be invisible; check the "
                          "bundle icon list of the application configuration"));
}

TEST_F(Tray, ASystemThatRefusesTheIconFailsSetupWithItsError) {
  start();
  // Makes the fake desktop refuse the icon. The text must come back unchanged as the error, and
  // the success line must not be logged.
  desk->fail_tray = "no notification area";
  log::Capture capture;
  loop->sync([&] {
    auto r = setup_tray(*app);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "no notification area");
  });
  EXPECT_THAT(messages(capture, log::Level::info), IsEmpty());
}

TEST_F(Tray, EveryClickIsOneLineWithTheIdInItsDebugForm) {
  start();
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"quit_not", R"("quit_not")"},         {"", R"("")"},
      {R"(say "hi")", R"("say \"hi\"")"},    {R"(back\slash)", R"("back\\slash")"},
      {"Quit", R"("Quit")"},                 {"line\nbreak", R"("line\nbreak")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},   {std::string("\x01", 1), R"("\u0001")"},
      {"bad\xff", "\"bad\xef\xbf\xbd\""}};
  log::Capture capture;
  for (const auto& [id, _] : rows) click(id);  // none of these is a menu id: nothing else happens
  std::vector<std::string> want;
  for (const auto& [_, quoted] : rows) want.push_back("tray: on_menu_event id=" + quoted);
  EXPECT_EQ(messages(capture, log::Level::info), want);
  EXPECT_TRUE(messages(capture, log::Level::warn).empty());
  EXPECT_TRUE(recording_dock->posts().empty());
}

TEST_F(Tray, ShowDockStoresTheTrayPointOverAPendingRequestAndPosts) {
  start();
  with_dock();
  {
    // Both locks end with this block, before click(), so a handler on the loop thread that needs
    // them is not left waiting for the test.
    std::lock_guard lock(state->dock.mutex);
    std::lock_guard request(state->dock.value->show_request->mutex);
    state->dock.value->show_request->request = dock::DockShowRequest{300, 400};  // the engine's, still pending
  }
  click("show_dock");
  click("hide_dock");
  click("hide_dock");  // also when the dock is not shown
  const auto posts = recording_dock->posts();
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[0].message, dock::WM_DOCK_SHOW);
  EXPECT_EQ(posts[0].wparam, 0u);
  EXPECT_EQ(posts[0].lparam, 0);
  // The point is read from the request recorded with the post. -1, -1 instead of 300, 400 shows
  // that the click replaced the pending request rather than leaving it.
  ASSERT_TRUE(posts[0].request.has_value());
  EXPECT_EQ(posts[0].request->x, -1.0);
  EXPECT_EQ(posts[0].request->y, -1.0);
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(posts[i].message, dock::WM_DOCK_HIDE);
    EXPECT_EQ(posts[i].wparam, 0u);
    EXPECT_EQ(posts[i].lparam, 0);
  }
}

TEST_F(Tray, WithoutADockShowAndHideLogOnlyTheClick) {
  start();
  log::Capture capture;
  click("show_dock");
  click("hide_dock");
  EXPECT_THAT(messages(capture, log::Level::info),
              ElementsAre("tray: on_menu_event id=\"show_dock\"", "tray: on_menu_event id=\"hide_dock\""));
  // Counts records of all levels and targets, so a missing dock may not even cause a warning.
  EXPECT_EQ(capture.records().size(), 2u);
}

TEST_F(Tray, PauseDoesNothingBeforeDetectionThenStopsAndStartsTheSameEngine) {
  start();
  // Must leave the slot null: the menu item toggles an engine that is there and does not create
  // one.
  click("toggle_pause");  // the slot is empty
  {
    std::lock_guard lock(state->engine.mutex);
    EXPECT_EQ(state->engine.value, nullptr);
  }
  auto hooks = std::make_shared<fakes::FakeListener::Shared>();
  auto config = std::make_shared<activation::engine::SharedEngineConfig>();
  config->value = activation::engine_config_from(preferences::Preferences::defaults());
  auto engine = std::make_shared<activation::engine::ActivationEngine>(
      config, *app, nullptr, std::make_shared<state::SharedPreferences>(), std::nullopt,
      activation::engine::EngineServices{
          .make_listener = [hooks] { return std::make_unique<fakes::FakeListener>(hooks); },
          .platform = std::make_shared<fakes::FakeEnginePlatform>(),
          .sentinel = [] { return std::shared_ptr<activation::engine::SentinelPort>(); },
          .clock = util::steady_clock(),
      });
  // Started before it goes into the slot, so the first click finds it running and stops it, and
  // the second starts it again.
  engine->start();
  {
    std::lock_guard lock(state->engine.mutex);
    state->engine.value = engine;
  }
  click("toggle_pause");
  EXPECT_FALSE(engine->running());
  click("toggle_pause");
  EXPECT_TRUE(engine->running());
  {
    std::lock_guard lock(state->engine.mutex);
    // Resuming must reuse the object: a replacement engine in the slot would differ from this
    // pointer.
    EXPECT_EQ(state->engine.value, engine);
  }
  // The second click left the engine running, so it is stopped before the app and loop it works
  // with are torn down.
  engine->stop();
}

TEST_F(Tray, BringForwardWarnsOncePerFailingStepAndGoesOn) {
  start();
  // refused names backend calls as "step label", for example "show main"; warnings lists the lines
  // expected for them, in step order.
  struct Row {
    std::set<std::string> refused;
    std::vector<std::string> warnings;
  };
  const std::string e = "refused by the test";
  const std::vector<Row> rows = {
      {{}, {}},
      {{"unminimize main"}, {"bring_main_window_forward: unminimize failed: " + e}},
      {{"show main"}, {"bring_main_window_forward: show failed: " + e}},
      {{"set_focus main"}, {"bring_main_window_forward: set_focus failed: " + e}},
      {{"unminimize main", "show main", "set_focus main"},
       {"bring_main_window_forward: unminimize failed: " + e, "bring_main_window_forward: show failed: " + e,
        "bring_main_window_forward: set_focus failed: " + e}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.warnings.size());
    // Changes the script on the loop thread, where the steps run, and drops the calls of the
    // previous row so that each row is judged alone.
    loop->sync([&] {
      desk->refused = row.refused;
      rec->clear_calls();
    });
    log::Capture capture;
    click("open_settings");
    EXPECT_EQ(messages(capture, log::Level::warn), row.warnings);
    // Every step was tried, in order, whatever failed before it.
    auto calls = rec->calls();
    // Calls that do not concern the main window are dropped, then each remaining one is cut to its
    // step: "unminimize main" becomes "unminimize".
    std::erase_if(calls, [](const std::string& c) { return c.find(" main") == std::string::npos; });
    for (auto& c : calls) c = c.substr(0, c.find(" main"));  // "show main (failed)" counts as tried
    EXPECT_THAT(calls, ElementsAre("unminimize", "show", "set_focus"));
  }
}

TEST_F(Tray, BringForwardWithoutMainWarnsAndTriesNothing) {
  shell::AppBuilder builder;
  // The configuration lists no windows. The fixture's own app and loop stay null here.
  auto built = builder.build({"com.quorvantel.test", {}}, std::make_unique<fakes::RecordingDesktop>(rec, desk));
  ASSERT_TRUE(built.has_value());
  shell::App bare = *built;
  fakes::LoopThread bare_loop(bare, rec);
  log::Capture capture;
  bare_loop.sync([&] { bring_main_window_forward(bare); });
  EXPECT_THAT(messages(capture, log::Level::warn), ElementsAre("bring_main_window_forward: main window not found"));
  // The fixture's destructor stops only its own loop, so this local one is stopped by hand.
  bare_loop.stop();
}

// Quit through the real start-up: the loop ends with 0 after the persister's drain.
struct TrayStartUp : testing::StartUp {
  std::shared_ptr<fakes::DesktopRecord> desk = std::make_shared<fakes::DesktopRecord>();
};

TEST_F(TrayStartUp, QuitEndsTheProgramWithZeroAfterTheDrain) {
  // The real set-up is needed because the queued click goes to the icon by its id.
  services.setup_tray = setup_tray;
  services.start_activation = nullptr;
  // Keeps an empty queue from ending the loop, so that the exit comes from the quit click.
  rec->exit_when_idle = false;
  fakes::click_menu(rec, desk, "quorvantel-tray", "quit");  // waits in the queue until the loop runs
  auto o = options();
  // Members cannot be captured by name, so init-captures copy the two pointers; the backend then
  // writes to the same records the test reads.
  o.make_backend = [rec = rec, desk = desk] { return std::make_unique<fakes::RecordingDesktop>(rec, desk); };
  log::Capture capture;
  EXPECT_EQ(run(o), 0);
  std::vector<std::string> lines;
  for (const auto& r : capture.records()) lines.push_back(r.message);
  const auto click = std::find(lines.begin(), lines.end(), "tray: on_menu_event id=\"quit\"");
  const auto drained = std::find(lines.begin(), lines.end(), "persister: drained pending writes on exit");
  // Both lines must be found before their order is compared: a missing drain line would give
  // end(), and the comparison below would pass.
  ASSERT_NE(click, lines.end());
  ASSERT_NE(drained, lines.end());
  EXPECT_LT(click, drained);
}

}  // namespace
}  // namespace quorvantel::modules::tray
