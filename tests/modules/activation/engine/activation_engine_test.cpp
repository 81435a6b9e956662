/*
 * Drives the activation engine with fakes, from an input event to its two outputs. Events sent
 * through the shared hook state reach the engine's loop, which answers with messages posted to the
 * dock and with "activation-event" payloads that the app's loop delivers to the fixture. These
 * steps run on different threads, so the tests wait with eventually and read the payloads through
 * seen. Where time itself is tested, a fake clock replaces the steady one. The input channel, the
 * slot that holds the engine, the desktop bounds and the config copy are tested here as well.
 */
#include "modules/activation/engine/activation_engine.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "fakes/fake_clock.hpp"
#include "fakes/fake_engine_ports.hpp"
#include "fakes/fake_listener.hpp"
#include "fakes/loop_thread.hpp"
#include "fakes/recording_dock.hpp"
#include "log/log.hpp"
#include "modules/activation/slot.hpp"
#include "shell/builder.hpp"
#include "support/eventually.hpp"

namespace quorvantel::modules::activation::engine {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using hooks::InputEvent;
using hooks::MouseButton;
using quorvantel::testing::eventually;

struct Engine : ::testing::Test {
  Engine() {
    // The second monitor stands to the right and 200 px higher, spanning 1920..3200 by -200..824.
    // The bottom of the whole desktop, 1080, therefore comes from the first.
    rec->monitor_list = {shell::Monitor{{0, 0}, {1920, 1080}}, shell::Monitor{{1920, -200}, {1280, 1024}}};
    shell::AppBuilder builder;
    auto built = builder.build({"com.quorvantel.test", {}}, std::make_unique<fakes::RecordingBackend>(rec));
    EXPECT_TRUE(built);
    app = std::make_unique<shell::App>(*built);
    // The payloads are pushed under the mutex because the tests read them from another thread.
    app->listen("activation-event", [this](const shell::Event& e) {
      std::lock_guard lock(mutex);
      events.push_back(e.payload);
    });
    loop = std::make_unique<fakes::LoopThread>(*app, rec);
    config->value = engine_config_from(preferences::Preferences::defaults());
  }
  // The engine goes first, while the loop can still take what it emits. Both must end before the
  // members are destroyed: mutex and events are declared last and so die first, yet the listener
  // above uses them.
  ~Engine() override {
    engine.reset();
    loop->stop();
  }

  // Every listener made here works on the same hooks object, so its counts of runs and stops carry
  // on over a restart. The sentinel is an empty pointer: these tests have no band. A test about
  // time passes in its own clock.
  EngineServices services(std::shared_ptr<util::Clock> clock = util::steady_clock()) {
    return EngineServices{
        .make_listener = [this] { return std::make_unique<fakes::FakeListener>(hooks); },
        .platform = platform,
        .sentinel = [] { return std::shared_ptr<SentinelPort>(); },
        .clock = std::move(clock),
    };
  }
  void build(std::shared_ptr<util::Clock> clock = util::steady_clock()) {
    engine = std::make_unique<ActivationEngine>(config, *app, nullptr, prefs,
                                                fakes::make_recording_dock_handle(dock), services(std::move(clock)));
  }
  // The sync lets pending deliveries run before the copy is taken. It must come before the lock:
  // the listener needs the same mutex, so syncing while holding it could block both threads.
  std::vector<std::string> seen() {
    loop->sync();
    std::lock_guard lock(mutex);
    return events;
  }

  std::shared_ptr<fakes::RecordingBackend::Shared> rec = fakes::make_recording();
  std::unique_ptr<shell::App> app;
  std::unique_ptr<fakes::LoopThread> loop;
  // Shared with the engine. The tests write value directly only while no engine exists; a running
  // engine gets its changes through set_config, which also wakes its loop.
  std::shared_ptr<SharedEngineConfig> config = std::make_shared<SharedEngineConfig>();
  std::shared_ptr<state::SharedPreferences> prefs = std::make_shared<state::SharedPreferences>();
  std::shared_ptr<fakes::RecordingDock> dock = std::make_shared<fakes::RecordingDock>();
  std::shared_ptr<fakes::FakeListener::Shared> hooks = std::make_shared<fakes::FakeListener::Shared>();
  std::shared_ptr<fakes::FakeEnginePlatform> platform = std::make_shared<fakes::FakeEnginePlatform>();
  std::unique_ptr<ActivationEngine> engine;
  std::mutex mutex;
  std::vector<std::string> events;
};

TEST(DesktopBounds, UnionOfTheMonitorsOrFullHd) {
  EXPECT_EQ(desktop_bounds({}), (DesktopBounds{0, 1920, 0, 1080}));
  EXPECT_EQ(desktop_bounds({shell::Monitor{{0, 0}, {1920, 1080}}, shell::Monitor{{-1280, -200}, {1280, 1024}}}),
            (DesktopBounds{-1280, 1920, -200, 1080}));
}

TEST_F(Engine, DragThroughTheHooksReachesTheDockAndThePages) {
  build();
  engine->start();
  EXPECT_TRUE(engine->running());
  hooks->send(InputEvent::key_down(HookKey::named(KeyName::ShiftLeft)));
  // A button event carries no position, so this move sets where the press happens. The move after
  // the press covers 20 px, which starts the drag, and its position is the one in the payload.
  hooks->send(InputEvent::move(960, 1000));
  hooks->send(InputEvent::button_down(MouseButton::left));
  hooks->send(InputEvent::move(960, 1020));
  ASSERT_TRUE(eventually([&] { return dock->posts().size() == 1; }));
  EXPECT_EQ(dock->posts()[0].wparam, 1U);
  EXPECT_TRUE(eventually([&] { return seen().size() == 1; }));
  EXPECT_THAT(seen(), ElementsAre(R"({"phase":"activated","trigger":"clutchKey","cursorX":960.0,"cursorY":1020.0})"));
}

TEST_F(Engine, StopWakesTheLoopRemovesTheHooksAndAStartInstallsThemAgain) {
  build();
  engine->start();
  // The listener starts on another thread, so start may return before the hooks are in.
  ASSERT_TRUE(eventually([&] { return hooks->listening(); }));
  // The idle wait has no time-out: a stop that did not wake the loop would never return.
  auto stopped = std::async(std::launch::async, [&] { engine->stop(); });
  ASSERT_EQ(stopped.wait_for(quorvantel::testing::kPatience), std::future_status::ready);
  EXPECT_FALSE(engine->running());
  EXPECT_FALSE(hooks->listening());
  EXPECT_EQ(hooks->stops, 1);
  engine->stop();  // a stopped engine: nothing
  engine->start();
  ASSERT_TRUE(eventually([&] { return hooks->listening(); }));
  EXPECT_EQ(hooks->runs, 2);
  EXPECT_TRUE(engine->running());
}

// A full channel refuses the new event and keeps the old ones, so the first one out is still x =
// 0. That receive leaves 255 pending, so the last refusal comes from the closed receiver and not
// from a lack of room.
TEST_F(Engine, ChannelDropsThe257thEventWithoutBlocking) {
  auto channel = hooks::InputChannel::create();
  hooks::InputChannel::Sender sender(channel);
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(sender.try_send(InputEvent::move(i, i)));
  EXPECT_FALSE(sender.try_send(InputEvent::move(1, 1)));
  EXPECT_EQ(channel->pending(), 256U);
  InputEvent first;
  EXPECT_EQ(channel->receive(first, 0ms), hooks::InputChannel::Received::event);
  EXPECT_EQ(first.x, 0);
  channel->close_receiver();
  EXPECT_FALSE(sender.try_send(InputEvent::move(1, 1)));
}

TEST_F(Engine, ChannelClosesWhenTheLastSenderGoes) {
  auto channel = hooks::InputChannel::create();
  { hooks::InputChannel::Sender sender(channel); }
  InputEvent event;
  // The result must be closed and not a time-out after the full second.
  EXPECT_EQ(channel->receive(event, 1s), hooks::InputChannel::Received::closed);
}

// The idle loop waits with no time-out: each of these must end that wait at once.
TEST_F(Engine, ChannelWaitWithoutATimeOutEndsForEachWaker) {
  using Received = hooks::InputChannel::Received;
  struct Case {
    const char* name;
    // The sender is passed as an optional so that the last case can destroy it.
    std::function<void(hooks::InputChannel&, std::optional<hooks::InputChannel::Sender>&)> wake;
    Received received;
  };
  const Case cases[] = {
      {"event", [](auto&, auto& sender) { (void)sender->try_send(InputEvent::move(1, 2)); }, Received::event},
      {"wake", [](auto& channel, auto&) { channel.wake(); }, Received::woken},
      {"stop", [](auto& channel, auto&) { channel.request_stop(); }, Received::stopped},
      {"last sender gone", [](auto&, auto& sender) { sender.reset(); }, Received::closed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto channel = hooks::InputChannel::create();
    // This sender has to live through the wait: with none left, receive would return closed in all
    // four cases.
    std::optional<hooks::InputChannel::Sender> sender(std::in_place, channel);
    auto waiting = std::async(std::launch::async, [&] {
      InputEvent event;
      return channel->receive(event, std::nullopt);
    });
    // The waiting thread may not have reached receive yet. The channel must remember the signal,
    // so that the result is the same in either order.
    c.wake(*channel, sender);
    // A limit on the wait, not a timing: without the waker it would never end.
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), c.received);
  }
}

TEST_F(Engine, AWakeIsTakenByAnEventThatComesFirst) {
  auto channel = hooks::InputChannel::create();
  hooks::InputChannel::Sender sender(channel);
  channel->wake();
  ASSERT_TRUE(sender.try_send(InputEvent::move(1, 2)));
  InputEvent event;
  // The event wins over the earlier wake and uses it up. The second receive therefore times out
  // instead of returning woken, and the loop takes one turn for both.
  EXPECT_EQ(channel->receive(event, std::nullopt), hooks::InputChannel::Received::event);
  EXPECT_EQ(channel->receive(event, 0ms), hooks::InputChannel::Received::timed_out);
}

// Idle, the loop takes no turn until something happens; a settings change is such a thing.
TEST_F(Engine, ASettingsChangeWakesAnIdleLoopAtOnce) {
  log::Capture capture;
  auto clock = std::make_shared<fakes::FakeClock>();
  build(clock);
  engine->start();
  ASSERT_TRUE(eventually([&] { return hooks->listening(); }));
  auto next = config->value;
  next.clutchKey = "NoSuchKey";
  engine->set_config(next);
  EXPECT_TRUE(eventually([&] {
    return capture.contains(log::Level::warn, "quorvantel_lib::modules::activation::engine",
                            "activation: the clutch key names an unknown key; it is off");
  }));
  // The warning may come from the caller's thread before the loop's turn: wait for the turn.
  EXPECT_TRUE(eventually([&] { return clock->reads() >= 1U; }));
  // A turn reads the clock once, so the count of reads stands for the number of turns.
  EXPECT_EQ(clock->reads(), 1U);  // the wake's turn alone: no time-out came before it
  engine->stop();
}

// While a timer is due the loop still wakes by itself: with no input after the last event, only
// the time passing lets the dwell fire or the empty drag's dock hide.
TEST_F(Engine, DwellAndTheEmptyDragHideFireFromTheTimeAlone) {
  using native_dock::WM_DOCK_HIDE;
  using native_dock::WM_DOCK_SHOW;
  const auto shift = HookKey::named(KeyName::ShiftLeft);
  struct Case {
    const char* name;
    std::vector<preferences::ActivationTriggerKind> triggers;
    std::vector<InputEvent> events;
    std::string settled;  // the report the last event makes
    std::chrono::milliseconds later;
    std::vector<std::uint32_t> posts;
  };
  // Dwell: the press at y 900 lies above the zone, and the move to y 1020 is within 120 px of the
  // bottom at 1080. The drag is then in the zone, and the 400 ms threshold passes only when the
  // clock is moved. Empty drag: Shift and a drag show the dock, both are released with nothing
  // dropped, and the hide follows within the 2000 ms.
  const Case cases[] = {
      {"dwell",
       {preferences::ActivationTriggerKind::dwellEdge},
       {InputEvent::move(1600, 900), InputEvent::button_down(MouseButton::left), InputEvent::move(1600, 1020)},
       "dragging",
       400ms,
       {WM_DOCK_SHOW}},
      {"empty drag hide",
       {preferences::ActivationTriggerKind::clutchKey},
       {InputEvent::key_down(shift), InputEvent::button_down(MouseButton::left), InputEvent::move(100, 100),
        InputEvent::key_up(shift), InputEvent::button_up(MouseButton::left)},
       "idle",
       2000ms,
       {WM_DOCK_SHOW, WM_DOCK_HIDE}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The dock and the events belong to the fixture, so what the previous case left must go before
    // this one counts.
    dock->clear();
    {
      std::lock_guard lock(mutex);
      events.clear();
    }
    // The monitors span 0..3200 x -200..1080: the dwell zone is 1340..1860 along the bottom.
    config->value = EngineConfig{.enabledTriggers = c.triggers,
                                 .clutchKey = "ShiftLeft",
                                 .dwellThresholdMs = 400,
                                 .dragDistanceThreshold = 5,
                                 .edgeMarginPx = 120,
                                 .suppressInFullscreen = false};
    auto clock = std::make_shared<fakes::FakeClock>();
    build(clock);
    engine->start();
    for (const auto& event : c.events) hooks->send(event);
    // The last event must be handled before the clock moves. Otherwise the engine would start its
    // timer at the advanced time, and it would never fall due.
    ASSERT_TRUE(eventually([&] {
      const auto seen_now = seen();
      return !seen_now.empty() && seen_now.back().find("\"phase\":\"" + c.settled + "\"") != std::string::npos;
    }));
    const auto shown = dock->posts().size();
    clock->advance(c.later);
    EXPECT_TRUE(eventually([&] { return dock->posts().size() == c.posts.size(); }));
    std::vector<std::uint32_t> messages;
    for (const auto& p : dock->posts()) messages.push_back(p.message);
    EXPECT_EQ(messages, c.posts);
    EXPECT_EQ(shown, c.posts.size() - 1);  // nothing came before its time
    // The old engine must be gone before the next case writes the config and shares the same
    // hooks.
    engine.reset();
  }
}

// Failed hooks must not end the engine: it stays running without input, and stop still has to
// return.
TEST_F(Engine, ListenerFailureLeavesAnIdleRunningEngine) {
  hooks->fail = true;
  build();
  engine->start();
  ASSERT_TRUE(eventually([&] { return hooks->runs == 1; }));
  EXPECT_TRUE(engine->running());
  engine->stop();
}

TEST_F(Engine, ALoopEndedByAnErrorCountsAsStoppedAndStartsAgain) {
  struct Throwing : EnginePlatform {
    bool fullscreen_app_active() override { return false; }
    bool key_is_down(const HookKey&) override { return true; }
    bool left_button_is_down() override { return true; }
    // Only the first call throws. The object is shared by both starts, so the count is used up
    // when the second loop asks.
    std::optional<std::pair<double, double>> pointer_position() override {
      if (throws-- > 0) throw std::runtime_error("pointer gone");
      return std::nullopt;
    }
    int throws = 1;
  };
  auto throwing = std::make_shared<Throwing>();
  auto s = services();
  s.platform = throwing;
  engine = std::make_unique<ActivationEngine>(config, *app, nullptr, prefs, std::nullopt, s);
  engine->start();
  ASSERT_TRUE(eventually([&] { return !engine->running(); }));
  // There is no stop in between: start itself has to deal with the loop that ended.
  engine->start();
  EXPECT_TRUE(engine->running());
}

TEST_F(Engine, SetConfigReachesARunningLoop) {
  build();
  engine->start();
  auto next = config->value;
  // The fixture's clutch key is the left Shift, so a post for the right one proves that the new
  // config is in use.
  next.clutchKey = "ShiftRight";
  engine->set_config(next);
  hooks->send(InputEvent::key_down(HookKey::named(KeyName::ShiftRight)));
  hooks->send(InputEvent::button_down(MouseButton::left));
  hooks->send(InputEvent::move(500, 500));
  EXPECT_TRUE(eventually([&] { return dock->posts().size() == 1; }));
}

TEST_F(Engine, SlotStartsOnceReplacesAStoppedEngineAndStopEmptiesIt) {
  state::AppState slot;
  slot.preferences = prefs;
  {
    std::lock_guard lock(slot.dock.mutex);
    slot.dock.value = fakes::make_recording_dock_handle(dock);
  }
  start_in_slot(*app, slot, services());
  // Holding this pointer keeps the first engine alive, so its replacement cannot get the same
  // address and the comparison below stays meaningful.
  const auto first = slot.engine.value;
  ASSERT_TRUE(first && first->running());
  start_in_slot(*app, slot, services());
  EXPECT_EQ(slot.engine.value, first);  // a page reload changes nothing
  first->stop();                        // the tray's Pause leaves it in the slot
  first->start();                       // and its Resume starts the same engine
  EXPECT_TRUE(first->running());
  first->stop();
  start_in_slot(*app, slot, services());
  EXPECT_NE(slot.engine.value, first);
  EXPECT_TRUE(slot.engine.value->running());
  // The engine got the dock of the slot.
  hooks->send(InputEvent::key_down(HookKey::named(KeyName::ControlLeft)));
  // No button is pressed, so the single post comes from the key combination and not from a drag.
  hooks->send(InputEvent::key_down(HookKey::named(KeyName::ShiftLeft)));
  hooks->send(InputEvent::key_down(HookKey::named(KeyName::KeyS)));
  EXPECT_TRUE(eventually([&] { return dock->posts().size() == 1; }));
  stop_in_slot(slot);
  EXPECT_EQ(slot.engine.value, nullptr);
  // Stopping an empty slot must do nothing.
  stop_in_slot(slot);
}

// stop_activation joins the engine on the main thread while holding the slot: the engine and hook
// threads, busy emitting and posting, must never wait for either.
TEST_F(Engine, StoppingTheSlotOnTheMainThreadWhileTheEngineEmitsEndsCleanly) {
  state::AppState slot;
  slot.preferences = prefs;
  {
    std::lock_guard lock(slot.dock.mutex);
    slot.dock.value = fakes::make_recording_dock_handle(dock);
  }
  start_in_slot(*app, slot, services());
  // The feeder returns as soon as it finds no callback, so it must not start before the hooks are
  // in.
  ASSERT_TRUE(eventually([&] { return hooks->listening(); }));

  // Drags through the hooks for as long as they listen; never waits for a listener to come back.
  std::atomic<bool> quit{false};
  std::atomic<int> sent{0};
  std::thread feeder([&] {
    const auto shift = HookKey::named(KeyName::ShiftLeft);
    // Each cycle is a whole clutch drag of 20 px that ends with button and key released, so the
    // next one can activate again.
    const InputEvent cycle[] = {InputEvent::key_down(shift), InputEvent::move(960, 1000),
                                InputEvent::button_down(MouseButton::left), InputEvent::move(960, 1020),
                                InputEvent::button_up(MouseButton::left), InputEvent::key_up(shift)};
    while (!quit.load()) {
      for (const auto& event : cycle) {
        // The lock is taken for each event, so the listener can be removed between two of them.
        // The null check and the call share one lock, so the callback cannot vanish in between.
        std::lock_guard lock(hooks->mutex);
        if (hooks->callback == nullptr) return;
        (*hooks->callback)(event);
      }
      sent.fetch_add(1);
    }
  });
  EXPECT_TRUE(eventually([&] { return seen().size() >= 4; }));
  // The stop runs on the main thread while the feeder is still sending. If the engine waited for
  // that thread to deliver an event, neither would ever go on.
  loop->sync([&] { stop_in_slot(slot); });
  quit.store(true);
  feeder.join();

  EXPECT_EQ(slot.engine.value, nullptr);
  EXPECT_FALSE(hooks->listening());
  EXPECT_GT(sent.load(), 0);
  // The main thread is free again: an event emitted now is delivered.
  const auto after_stop = seen().size();
  // The count before this came from seen, which syncs first, so late reports of the stopped engine
  // are already in it.
  app->emit("activation-event", "{}");
  EXPECT_TRUE(eventually([&] { return seen().size() == after_stop + 1; }));
}

TEST(EngineConfigFrom, CopiesTheEightSettings) {
  auto prefs = preferences::Preferences::defaults();
  prefs.activation.enabledTriggers = {preferences::ActivationTriggerKind::dwellEdge};
  prefs.activation.clutchKey = "AltLeft";
  prefs.activation.dwellThresholdMs = 123;
  prefs.activation.dragDistanceThreshold = 7.5;
  prefs.activation.edgeMarginPx = 80;
  prefs.activation.suppressInFullscreen = false;
  prefs.activation.dwellEdge = preferences::ScreenEdge::left;
  // The alignment comes from the drop zone settings, the other seven values from the activation
  // settings.
  prefs.dropZone.edgeAlignment = preferences::EdgeAlignment::end;
  EXPECT_EQ(engine_config_from(prefs),
            (EngineConfig{{preferences::ActivationTriggerKind::dwellEdge}, "AltLeft", 123, 7.5, 80, false,
                          preferences::ScreenEdge::left, preferences::EdgeAlignment::end}));
}

}  // namespace
}  // namespace quorvantel::modules::activation::engine
