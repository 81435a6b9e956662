/*
 * Drives an EngineLoop by hand, one turn per input event or time-out, and checks what it posts to
 * the dock, which JSON reports it emits and how long it asks to wait. The fixture owns the fakes
 * and the shared settings, so a test can change the world under a running loop. Most settings are
 * put in place before build(); later edits to the clutch key or the hotkey are followed by a
 * raised generation, and new monitor bounds by the displays flag. Time is a plain value the tests
 * move themselves.
 */
#include "modules/activation/engine/engine_loop.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

#include "fakes/fake_engine_ports.hpp"
#include "fakes/recording_dock.hpp"

namespace quorvantel::modules::activation::engine {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using hooks::InputEvent;
using hooks::MouseButton;
using native_dock::WM_DOCK_HIDE;
using native_dock::WM_DOCK_QUICK_PREVIEW;
using native_dock::WM_DOCK_SHOW;
using preferences::ActivationTriggerKind;
using state::ActivationPhase;

HookKey key(KeyName n) { return HookKey::named(n); }
const HookKey kCtrl = key(KeyName::ControlLeft), kShift = key(KeyName::ShiftLeft), kS = key(KeyName::KeyS);

struct Scenario : ::testing::Test {
  Scenario() {
    // Only the clutch is enabled, so a test that wants the dwell trigger calls set_dwell_only().
    // The coordinates and times in the tests are worked out from these numbers.
    config->value = EngineConfig{.enabledTriggers = {ActivationTriggerKind::clutchKey},
                                 .clutchKey = "ShiftLeft",
                                 .dwellThresholdMs = 400,
                                 .dragDistanceThreshold = 5,
                                 .edgeMarginPx = 120,
                                 .suppressInFullscreen = true};
  }

  // Starts a fresh loop but keeps the clock, the emitted reports and the dock's posts, so a test
  // that builds twice sees the records of both loops. Passing false hands the loop an empty
  // optional for the dock or a null pointer for the sentinel.
  void build(bool with_dock = true, bool with_sentinel = true) {
    EngineLoopDeps deps{
        .config = config,
        .generation = generation,
        .preferences = prefs,
        .stash_count = [this] { return items.load(); },
        .dock = with_dock ? std::optional(handle) : std::nullopt,
        .emit = [this](std::string payload) { emitted.push_back(std::move(payload)); },
        .platform = platform,
        .sentinel = with_sentinel ? sentinel : nullptr,
        .bounds = {0, 1920, 0, 1080},
        .displays_changed = displays,
        .read_bounds = [this] { return next_bounds; },
    };
    loop = std::make_unique<EngineLoop>(std::move(deps));
    loop->begin();
  }

  Wait feed(const InputEvent& e) { return loop->turn(e, now); }
  // Advances the clock first and then runs a turn with no event, as when a wait runs out. By
  // contrast feed() leaves the clock alone, so events fed in a row share one instant.
  Wait idle(std::chrono::milliseconds d) {
    now += d;
    return loop->turn(std::nullopt, now);
  }
  void press(HookKey k) { feed(InputEvent::key_down(k)); }
  void release(HookKey k) { feed(InputEvent::key_up(k)); }
  void move(double x, double y) { feed(InputEvent::move(x, y)); }
  void left_down() { feed(InputEvent::button_down(MouseButton::left)); }
  void left_up() { feed(InputEvent::button_up(MouseButton::left)); }
  // A clutch drag that shows the dock and is let go with nothing dropped.
  void empty_drag() {
    // The clock stands still throughout, so the two seconds to the hide count from the caller's
    // current time. Key and button are both let go, which leaves the pending hide as the only
    // reason to keep waking.
    press(kShift);
    left_down();
    move(50, 50);
    release(kShift);
    left_up();
  }
  void set_dwell_only() {
    // The loop shares this config object, so edits take its mutex. The generation is not raised
    // here, which is why tests call this before build().
    std::unique_lock lock(config->mutex);
    config->value.enabledTriggers = {ActivationTriggerKind::dwellEdge};
  }

  std::vector<std::uint32_t> messages() const {
    std::vector<std::uint32_t> out;
    for (const auto& p : dock->posts()) out.push_back(p.message);
    return out;
  }
  // Cuts the phase name out of each JSON report, relying on the field being there. The search text
  // is 9 characters long: in {"phase":"idle"} it is found at 1, the name starts at 10 and the
  // quote at 14 ends it.
  std::vector<std::string> phases() const {
    std::vector<std::string> out;
    for (const auto& e : emitted) {
      const auto at = e.find("\"phase\":\"") + 9;
      out.push_back(e.substr(at, e.find('"', at) - at));
    }
    return out;
  }

  std::shared_ptr<SharedEngineConfig> config = std::make_shared<SharedEngineConfig>();
  std::shared_ptr<std::atomic<std::uint64_t>> generation = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<state::SharedPreferences> prefs = std::make_shared<state::SharedPreferences>();
  std::atomic<std::size_t> items{0};
  std::shared_ptr<fakes::RecordingDock> dock = std::make_shared<fakes::RecordingDock>();
  // Posts made through the handle are recorded in dock, which therefore has to be declared first.
  // Tests write its shown flag and pending job count to play a dock that hid itself or a copy
  // still running.
  native_dock::NativeDockHandle handle = fakes::make_recording_dock_handle(dock);
  std::shared_ptr<fakes::FakeEnginePlatform> platform = std::make_shared<fakes::FakeEnginePlatform>();
  std::shared_ptr<fakes::FakeSentinel> sentinel = std::make_shared<fakes::FakeSentinel>();
  std::shared_ptr<std::atomic<bool>> displays = std::make_shared<std::atomic<bool>>(false);
  DesktopBounds next_bounds;
  std::vector<std::string> emitted;
  // Declared after items, next_bounds and emitted, which its callbacks reach through this. Members
  // are destroyed in reverse order, so the loop goes before the data it uses.
  std::unique_ptr<EngineLoop> loop;
  Instant now{};
};

TEST_F(Scenario, ADragShorterThanTheThresholdStaysIdle) {
  build();
  move(100, 100);
  left_down();
  move(103, 104);  // 5 px would start it; this is 5.0 exactly
  EXPECT_EQ(loop->phase(), ActivationPhase::dragging);
  left_up();
  build();
  move(100, 100);
  left_down();
  // 3 across and 3.9 down make about 4.92 px, just under the threshold of 5.
  move(103, 103.9);
  EXPECT_EQ(loop->phase(), ActivationPhase::idle);
  left_up();
  EXPECT_THAT(phases(), ElementsAre("dragging", "idle"));  // only the first loop's drag
}

TEST_F(Scenario, RightButtonDragsNeverStart) {
  build();
  move(100, 100);
  feed(InputEvent::button_down(MouseButton::right));
  move(300, 300);
  EXPECT_EQ(loop->phase(), ActivationPhase::idle);
  EXPECT_THAT(emitted, IsEmpty());
}

TEST_F(Scenario, ClutchFiresInTheTurnTheDragStartsAndReportsOnce) {
  build();
  press(kShift);
  move(960, 1000);
  left_down();
  // 20 px starts the drag, and since the clutch is already held it fires in the same turn. The
  // phase goes straight to activated, so no dragging report comes before it.
  move(960, 1020);
  ASSERT_THAT(dock->posts(), ::testing::SizeIs(1));
  const auto post = dock->posts()[0];
  EXPECT_EQ(post.message, WM_DOCK_SHOW);
  EXPECT_EQ(post.wparam, 1U);
  EXPECT_EQ(post.lparam, 0);
  ASSERT_TRUE(post.request);
  EXPECT_EQ(post.request->x, 960);
  EXPECT_EQ(post.request->y, 1020);
  EXPECT_THAT(emitted, ElementsAre(R"({"phase":"activated","trigger":"clutchKey","cursorX":960.0,"cursorY":1020.0})"));
  move(970, 1030);
  EXPECT_EQ(emitted.size(), 1U);
  left_up();
  EXPECT_THAT(phases(), ElementsAre("activated", "idle"));
}

TEST_F(Scenario, DwellFiresAfterItsTimeWithTheExactReport) {
  set_dwell_only();
  build(true, false);  // no sentinel: every drag counts as a file drag
  move(960, 900);
  left_down();
  move(960, 1020);
  EXPECT_EQ(loop->phase(), ActivationPhase::dragging);
  EXPECT_EQ(idle(16ms), 16ms);
  // 16 ms have passed, so this brings the clock to 399 ms, one short of the 400 ms threshold. The
  // move that follows repeats the same position and must not restart the count, since one more
  // millisecond is expected to fire.
  now += 399ms - 16ms;
  feed(InputEvent::move(960, 1020));
  EXPECT_THAT(messages(), IsEmpty());
  idle(1ms);
  EXPECT_THAT(messages(), ElementsAre(WM_DOCK_SHOW));
  EXPECT_EQ(emitted.back(), R"({"phase":"activated","trigger":"dwellEdge","cursorX":960.0,"cursorY":1020.0})");
}

TEST_F(Scenario, SentinelRisesOverTheDwellZoneOnlyAndFallsWhenATriggerFires) {
  set_dwell_only();
  {
    std::unique_lock lock(config->mutex);
    config->value.dwellThresholdMs = 0;
  }
  build();
  move(960, 900);
  left_down();
  move(960, 1000);  // in the zone, but no file drag over the band yet
  // The band is 520 px wide around the centre at 960, so it starts at 960 - 260 = 700, and 120 px
  // high, so its top is at 1080 - 120 = 960.
  EXPECT_THAT(sentinel->calls, ElementsAre("raise 700,960 520x120 under 1"));
  EXPECT_THAT(messages(), IsEmpty());
  sentinel->files = true;
  idle(16ms);
  EXPECT_THAT(messages(), ElementsAre(WM_DOCK_SHOW));
  EXPECT_THAT(sentinel->calls, ElementsAre("raise 700,960 520x120 under 1", "lower"));
  left_up();
  EXPECT_EQ(sentinel->calls.size(), 2U);  // lowered once
}

TEST_F(Scenario, SentinelStaysDownWithoutAFileDragTrigger) {
  build();  // clutch only
  move(0, 0);
  left_down();
  move(50, 50);
  left_up();
  EXPECT_THAT(sentinel->calls, IsEmpty());
  EXPECT_THAT(phases(), ElementsAre("dragging", "idle"));
}

TEST_F(Scenario, ADragEndClearsAFileFlagThatWasNeverReportedGone) {
  set_dwell_only();
  build();
  move(960, 900);
  left_down();
  move(900, 900);
  sentinel->files = true;  // the band saw files, and never heard that the drag left
  // Left set, the flag would let the next drag pass for a file drag before the band had seen one,
  // so the release itself has to clear it.
  left_up();
  EXPECT_FALSE(sentinel->file_drag_over_edge());
}

TEST_F(Scenario, FullScreenSuppressesFiringButStillReportsTheDrag) {
  platform->fullscreen = true;
  build();
  press(kShift);
  left_down();
  move(50, 50);
  idle(16ms);
  EXPECT_THAT(messages(), IsEmpty());
  left_up();
  EXPECT_THAT(phases(), ElementsAre("dragging", "idle"));
  {
    std::unique_lock lock(config->mutex);
    // The generation is not raised, yet the show below is expected, so this setting has to reach a
    // running loop without it. The platform still reports full screen; only the setting lifts the
    // block.
    config->value.suppressInFullscreen = false;
  }
  press(kShift);  // the clutch counts a held key again from its next key-down
  left_down();
  move(100, 100);
  EXPECT_THAT(messages(), ElementsAre(WM_DOCK_SHOW));
}

TEST_F(Scenario, EmptyDragHidesTwoSecondsAfterRelease) {
  build();
  empty_drag();
  dock->clear();
  EXPECT_EQ(idle(1984ms), 16ms);
  EXPECT_THAT(messages(), IsEmpty());
  idle(16ms);
  EXPECT_THAT(messages(), ElementsAre(WM_DOCK_HIDE));
  EXPECT_EQ(idle(16ms), std::nullopt);
}

TEST_F(Scenario, AnItemOrARunningCopyCancelsTheEmptyDragHide) {
  struct Case {
    const char* name;
    std::size_t items;
    std::uint32_t pending;
  };
  for (const Case& c : {Case{"item", 1, 0}, Case{"copy still running", 0, 1}}) {
    SCOPED_TRACE(c.name);
    dock->clear();
    handle.shown->store(false);
    items = 0;
    handle.pending_ingest_jobs->store(0);
    build();
    empty_drag();
    idle(1000ms);
    // The item or job is there for a single turn, about one second into the two. That must cancel
    // the hide for good, not put it off: 3000 ms later, with both counts back at zero, it still
    // must not come.
    items = c.items;
    handle.pending_ingest_jobs->store(c.pending);
    idle(16ms);
    items = 0;
    handle.pending_ingest_jobs->store(0);
    idle(3000ms);
    EXPECT_THAT(messages(), ElementsAre(WM_DOCK_SHOW));
  }
}

TEST_F(Scenario, ToggleShowsHidesAndIgnoresRepeatsAndUnrelatedReleases) {
  build();
  const auto kA = key(KeyName::KeyA);
  press(kA);
  press(kCtrl);
  press(kShift);
  press(kS);
  ASSERT_THAT(dock->posts(), ::testing::SizeIs(1));
  EXPECT_EQ(dock->posts()[0].message, WM_DOCK_SHOW);
  EXPECT_EQ(dock->posts()[0].wparam, 2U);
  EXPECT_EQ(dock->posts()[0].lparam, 2500);
  press(kS);  // auto-repeat
  press(kS);
  release(kA);  // a key outside the combination
  press(kS);
  EXPECT_THAT(messages(), ElementsAre(WM_DOCK_SHOW));
  // Letting go of one key of the combination arms it again, even with Ctrl and Shift still held,
  // so each new press of S flips between show and hide.
  release(kS);
  press(kS);
  EXPECT_THAT(messages(), ElementsAre(WM_DOCK_SHOW, WM_DOCK_HIDE));
  release(kS);
  press(kS);
  EXPECT_THAT(messages(), ElementsAre(WM_DOCK_SHOW, WM_DOCK_HIDE, WM_DOCK_SHOW));
}

TEST_F(Scenario, ToggleShowsAgainAtOnceAfterAHideElsewhere) {
  build();
  press(kCtrl);
  press(kShift);
  press(kS);
  release(kS);
  handle.shown->store(false);  // the dock hid itself (its timer, the tray)
  press(kS);
  // A loop that went by its own memory of the last show would post a hide here; the shown flag
  // decides.
  EXPECT_THAT(messages(), ElementsAre(WM_DOCK_SHOW, WM_DOCK_SHOW));
  EXPECT_TRUE(loop->engine_shown());
}

TEST_F(Scenario, ToggleShowAfterAnEarlierDragDoesNotHideAtOnce) {
  build();
  press(kShift);
  left_down();
  move(50, 50);  // clutch fires
  left_up();
  release(kShift);
  // The drag's hide would be due at two seconds. The toggle opens the dock anew before that, so
  // the 3000 ms below must pass without the old hide closing the new show.
  handle.shown->store(false);
  press(kCtrl);
  press(kShift);
  press(kS);
  idle(3000ms);
  EXPECT_THAT(messages(), ElementsAre(WM_DOCK_SHOW, WM_DOCK_SHOW));
}

TEST_F(Scenario, ToggleWithAnUnknownKeyNeverFires) {
  prefs->replace([] {
    auto p = preferences::Preferences::defaults();
    p.dropZone.toggleHotkey = "ControlLeft+ShiftLeft+ArrowUp";
    return p;
  }());
  build();
  press(kCtrl);
  press(kShift);
  EXPECT_THAT(messages(), IsEmpty());
  press(key(KeyName::ArrowUp));
  EXPECT_THAT(messages(), ElementsAre(WM_DOCK_SHOW));
  prefs->replace([] {
    auto p = preferences::Preferences::defaults();
    p.dropZone.toggleHotkey = "controlleft+KeyS";
    return p;
  }());
  generation->fetch_add(1);
  // S has to come with neither Ctrl nor Shift held. The lower-case controlleft voids the whole
  // combination; if only that piece were dropped, S alone would now fire the toggle.
  release(kCtrl);
  release(kShift);
  press(kS);
  EXPECT_THAT(messages(), ElementsAre(WM_DOCK_SHOW));
}

TEST_F(Scenario, SpaceAsksForAQuickPreviewOnlyWhenIdleAndUnmodified) {
  build();
  const auto space = key(KeyName::Space);
  press(space);
  press(space);  // auto-repeat
  release(space);
  // Unlike the toggle, the preview is asked for on each key-down, repeats included.
  EXPECT_THAT(messages(), ElementsAre(WM_DOCK_QUICK_PREVIEW, WM_DOCK_QUICK_PREVIEW));
  dock->clear();
  for (auto modifier : {KeyName::ShiftRight, KeyName::ControlRight, KeyName::AltLeft, KeyName::AltRight,
                        KeyName::MetaLeft}) {
    press(key(modifier));
    press(space);
    release(space);
    release(key(modifier));
  }
  left_down();
  move(100, 100);  // dragging
  press(space);
  EXPECT_THAT(messages(), IsEmpty());
}

TEST_F(Scenario, WithoutADockNothingIsPostedButReportsFlow) {
  build(false);
  press(kShift);
  left_down();
  move(50, 50);
  left_up();
  EXPECT_THAT(phases(), ElementsAre("activated", "idle"));
  EXPECT_THAT(dock->posts(), IsEmpty());
}

TEST_F(Scenario, NewConfigurationRebuildsTriggersWithoutChangingThePhase) {
  build();
  left_down();
  move(50, 50);
  ASSERT_EQ(loop->phase(), ActivationPhase::dragging);
  {
    std::unique_lock lock(config->mutex);
    config->value.clutchKey = "ShiftRight";
  }
  generation->fetch_add(1);
  press(key(KeyName::ShiftLeft));
  EXPECT_EQ(loop->phase(), ActivationPhase::dragging);
  press(key(KeyName::ShiftRight));
  EXPECT_EQ(loop->phase(), ActivationPhase::activated);
}

// A monitor plugged in or a setting saved while the clutch is held must not forget the key.
TEST_F(Scenario, AClutchHeldAcrossAConfigurationChangeStillFires) {
  build();
  press(kShift);
  generation->fetch_add(1);
  // No second key-down follows the change, so the loop has to carry over that Shift is already
  // held.
  left_down();
  move(50, 50);
  EXPECT_EQ(loop->phase(), ActivationPhase::activated);
  EXPECT_THAT(messages(), ElementsAre(WM_DOCK_SHOW));
}

TEST_F(Scenario, LostKeyUpsAndButtonUpsAreDroppedOnATimeOut) {
  build();
  press(kShift);
  left_down();
  move(50, 50);  // fires and shows
  ASSERT_EQ(loop->phase(), ActivationPhase::activated);
  EXPECT_EQ(idle(16ms), 16ms);
  // The screen locked: the releases never came.
  platform->released_keys.insert(kShift);
  platform->left_released = true;
  idle(16ms);  // a release may still be on its way
  EXPECT_EQ(loop->phase(), ActivationPhase::activated);
  // The platform must report the key and button as up on two time-outs running before the loop
  // drops them. The drag ends in this turn, so the hide is due exactly 2000 ms later.
  idle(16ms);
  EXPECT_EQ(loop->phase(), ActivationPhase::idle);
  idle(2000ms);
  EXPECT_THAT(messages(), ElementsAre(WM_DOCK_SHOW, WM_DOCK_HIDE));
  EXPECT_EQ(idle(16ms), std::nullopt);
}

// A chord pressed and let go at once: the system already knows all of it while the hook is
// still forwarding its key-downs.
TEST_F(Scenario, AChordStillOnItsWayIsNotTakenForLostReleases) {
  build();
  press(kCtrl);
  platform->released_keys = {kCtrl, kShift, kS};
  // One time-out is not enough to drop a key. Ctrl has to stay counted as held, or Shift and S
  // would arrive without it and no show would follow.
  EXPECT_EQ(idle(16ms), 16ms);
  press(kShift);
  press(kS);
  EXPECT_THAT(messages(), ElementsAre(WM_DOCK_SHOW));
}

TEST_F(Scenario, StartsFromTheRealPointerPosition) {
  platform->pointer = {{1500, 700}};
  build();
  press(kCtrl);
  press(kShift);
  press(kS);
  ASSERT_THAT(dock->posts(), ::testing::SizeIs(1));
  EXPECT_EQ(dock->posts()[0].request->x, 1500);
  EXPECT_EQ(dock->posts()[0].request->y, 700);
}

TEST_F(Scenario, AMonitorChangeMovesTheDwellZone) {
  set_dwell_only();
  {
    std::unique_lock lock(config->mutex);
    config->value.dwellThresholdMs = 0;
  }
  build(true, false);
  next_bounds = {0, 3840, 0, 2160};
  displays->store(true);
  move(960, 2100);
  left_down();
  // The new zone starts at y 2160 - 120 = 2040 and is centred on 3840 / 2 = 1920. The old one ran
  // from x 700 to 1220, so a loop that kept the old bounds would not fire here.
  move(1920, 2100);  // the new centre
  EXPECT_THAT(messages(), ElementsAre(WM_DOCK_SHOW));
  EXPECT_EQ(loop->bounds(), next_bounds);
}

// The loop wakes only for input, a settings change or a stop, unless a timer can be due: a held
// key or button, a drag (its dwell), or a show of the engine's own (its empty-drag hide).
TEST_F(Scenario, WaitsWithATimeOutOnlyWhileATimerCanBeDue) {
  const auto a = key(KeyName::KeyA);
  // All keys are let go in the end, so a busy wait after this can only come from the show itself.
  const auto toggle_show = [](Scenario& t) {
    for (const auto k : {kCtrl, kShift, kS}) t.press(k);
    for (const auto k : {kS, kShift, kCtrl}) t.release(k);
  };
  struct Case {
    const char* name;
    std::function<void(Scenario&)> steps;
    Wait wait;
  };
  const Case cases[] = {
      {"fresh", [](Scenario&) {}, std::nullopt},
      {"pointer moves", [](Scenario& t) { t.move(10, 10); t.move(400, 300); }, std::nullopt},
      {"right button and wheel",
       [](Scenario& t) {
         t.feed(InputEvent::button_down(MouseButton::right));
         t.feed(InputEvent::button_up(MouseButton::right));
         t.feed(InputEvent::wheel());
       },
       std::nullopt},
      {"key held", [&](Scenario& t) { t.press(a); }, kBusyWait},
      {"key let go", [&](Scenario& t) { t.press(a); t.release(a); }, std::nullopt},
      {"left button held", [](Scenario& t) { t.left_down(); }, kBusyWait},
      {"dragging", [](Scenario& t) { t.left_down(); t.move(50, 50); }, kBusyWait},
      {"drag ended without a show", [](Scenario& t) { t.left_down(); t.move(50, 50); t.left_up(); }, std::nullopt},
      {"empty drag, hide pending", [](Scenario& t) { t.empty_drag(); }, kBusyWait},
      {"empty drag hidden", [](Scenario& t) { t.empty_drag(); t.idle(2000ms); }, std::nullopt},
      {"toggle shown", toggle_show, kBusyWait},
      {"toggle shown, then the dock hid itself",
       [&](Scenario& t) {
         toggle_show(t);
         t.handle.shown->store(false);
         t.idle(16ms);
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier case may have left the dock marked as shown, which would turn a later case's
    // toggle into a hide.
    handle.shown->store(false);
    build();
    c.steps(*this);
    EXPECT_EQ(loop->next_wait(), c.wait);
    EXPECT_EQ(loop->refresh(now), c.wait);
  }
}

// Woken without input (a settings change): what changed meanwhile is taken up at once.
TEST_F(Scenario, AWakeTakesUpChangesWithoutAnEvent) {
  build();
  next_bounds = {0, 3840, 0, 2160};
  displays->store(true);
  EXPECT_EQ(loop->refresh(now), std::nullopt);
  EXPECT_EQ(loop->bounds(), next_bounds);
  EXPECT_THAT(emitted, IsEmpty());
  EXPECT_THAT(dock->posts(), IsEmpty());
}

}  // namespace
}  // namespace quorvantel::modules::activation::engine
