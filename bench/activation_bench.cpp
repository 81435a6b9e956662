// The activation engine's costs: the hook side per event (build + non-blocking send, channel
// free and full), one engine turn for a pointer move during a drag with both triggers, stopping
// an idle engine, the idle wake-ups a second, and on Linux the time from an XTEST motion to the
// engine turn that handles it, on a private X server.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "fakes/fake_engine_ports.hpp"
#include "fakes/fake_listener.hpp"
#include "fakes/recording_backend.hpp"
#include "shell/builder.hpp"
#include "fakes/recording_dock.hpp"
#include "modules/activation/engine/activation_engine.hpp"
#include "modules/activation/engine/engine_loop.hpp"
#include "modules/activation/hooks/channel.hpp"
#include "modules/activation/slot.hpp"
#include "util/clock.hpp"

#if !defined(_WIN32)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "modules/activation/hooks/listener.hpp"
#include "platform/thread.hpp"
#endif

namespace quorvantel {
namespace {

using namespace modules::activation;
using hooks::InputChannel;
using hooks::InputEvent;

// Each timed pass includes a receive with a zero timeout as well as the build and the send.
// Without that receive the channel would fill after kInputChannelCapacity sends, and the rest of
// the run would time the drop path.
void HookSideChannelFree(benchmark::State& state) {
  auto channel = InputChannel::create();
  InputChannel::Sender sender(channel);
  InputEvent out;
  // Varies the event from pass to pass; the mask keeps the coordinate in 0 to 1023, so 1023 is
  // followed by 0.
  int x = 0;
  for (auto _ : state) {
    // What a hook procedure does per event; the engine keeps the channel drained.
    benchmark::DoNotOptimize(sender.try_send(InputEvent::move(++x & 1023, 500)));
    (void)channel->receive(out, std::chrono::milliseconds(0));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HookSideChannelFree);

void HookSideChannelFull(benchmark::State& state) {
  auto channel = InputChannel::create();
  InputChannel::Sender sender(channel);
  // Fills the channel to capacity before timing starts. Nothing receives afterwards, so every
  // timed send meets a full channel.
  for (std::size_t i = 0; i < hooks::kInputChannelCapacity; ++i) (void)sender.try_send(InputEvent::move(0, 0));
  int x = 0;
  for (auto _ : state) benchmark::DoNotOptimize(sender.try_send(InputEvent::move(++x & 1023, 500)));  // dropped
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HookSideChannelFull);

// An engine loop over fakes, turned by hand on the caller's thread. The rig keeps its own shared
// pointers to the config and the fakes, so they live at least as long as the loop.
struct LoopRig {
  std::shared_ptr<engine::SharedEngineConfig> config = std::make_shared<engine::SharedEngineConfig>();
  std::shared_ptr<fakes::FakeEnginePlatform> platform = std::make_shared<fakes::FakeEnginePlatform>();
  std::shared_ptr<fakes::FakeSentinel> sentinel = std::make_shared<fakes::FakeSentinel>();
  std::shared_ptr<fakes::RecordingDock> dock = std::make_shared<fakes::RecordingDock>();
  std::unique_ptr<engine::EngineLoop> loop;

  LoopRig() {
    // Written before the loop is made and begun, so the loop starts with both triggers enabled.
    config->value = engine::EngineConfig{
        .enabledTriggers = {preferences::ActivationTriggerKind::clutchKey, preferences::ActivationTriggerKind::dwellEdge},
        .clutchKey = "ShiftLeft",
        .dwellThresholdMs = 400,
        .dragDistanceThreshold = 5,
        .edgeMarginPx = 120,
        .suppressInFullscreen = true};
    // The stash counts as empty, emitted strings are dropped and the bounds are a constant 1920 x
    // 1080, so a turn pays for neither delivery nor a desktop query.
    engine::EngineLoopDeps deps{
        .config = config,
        .generation = std::make_shared<std::atomic<std::uint64_t>>(0),
        .preferences = std::make_shared<state::SharedPreferences>(),
        .stash_count = [] { return std::size_t{0}; },
        .dock = fakes::make_recording_dock_handle(dock),
        .emit = [](std::string) {},
        .platform = platform,
        .sentinel = sentinel,
        .bounds = {0, 1920, 0, 1080},
        .displays_changed = std::make_shared<std::atomic<bool>>(false),
        .read_bounds = [] { return engine::DesktopBounds{0, 1920, 0, 1080}; },
    };
    loop = std::make_unique<engine::EngineLoop>(std::move(deps));
    loop->begin();
  }
};

void EngineTurnPointerMoveDuringDrag(benchmark::State& state) {
  LoopRig rig;
  const auto now = std::chrono::steady_clock::now();  // frozen: the dwell never elapses
  // These three turns start the drag before timing: a known position, a press there, then a move
  // of 100 px on each axis, well past the drag threshold of 5.
  rig.loop->turn(InputEvent::move(100, 100), now);
  rig.loop->turn(InputEvent::button_down(hooks::MouseButton::left), now);
  rig.loop->turn(InputEvent::move(200, 200), now);
  // Odd passes go to (960, 1020), 60 px from the bottom and so inside the 120 px edge margin. Even
  // passes go to (300, 500), at least 300 px from every edge. The first timed turn therefore
  // enters the zone.
  int i = 0;
  for (auto _ : state) {
    // In and out of the dwell zone, so the dwell trigger arms and disarms.
    ++i;
    benchmark::DoNotOptimize(rig.loop->turn(InputEvent::move((i & 1) ? 960 : 300, (i & 1) ? 1020 : 500), now));
  }
  // Had the drag ended on the way, the turns would have taken another path, so the result is
  // marked as an error instead of being reported.
  if (rig.loop->phase() != state::ActivationPhase::dragging) state.SkipWithError("the drag ended");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EngineTurnPointerMoveDuringDrag);

// Listeners from this factory share one state, which the lambda keeps alive. The sentinel factory
// gives a null pointer. The caller chooses the clock, which is how IdleWakeUps gets its count.
engine::EngineServices fake_services(std::shared_ptr<util::Clock> clock) {
  auto hooks = std::make_shared<fakes::FakeListener::Shared>();
  return engine::EngineServices{
      .make_listener = [hooks] { return std::make_unique<fakes::FakeListener>(hooks); },
      .platform = std::make_shared<fakes::FakeEnginePlatform>(),
      .sentinel = [] { return std::shared_ptr<engine::SentinelPort>(); },
      .clock = std::move(clock),
  };
}

shell::App recording_app() {
  shell::AppBuilder builder;
  auto built = builder.build({"com.quorvantel.bench", {}}, std::make_unique<fakes::RecordingBackend>(fakes::make_recording()));
  // There is no benchmark state here to report through, so a failed build ends the whole program.
  if (!built) std::abort();
  return *built;
}

// Makes a fresh engine per pass. Time is set by hand, so only stop() counts, not the construction,
// the start or the 20 ms sleep.
void StopIdleEngine(benchmark::State& state) {
  const auto app = recording_app();
  auto config = std::make_shared<engine::SharedEngineConfig>();
  config->value = engine_config_from(preferences::Preferences::defaults());
  for (auto _ : state) {
    engine::ActivationEngine engine(config, app, nullptr, std::make_shared<state::SharedPreferences>(), std::nullopt,
                                    fake_services(util::steady_clock()));
    engine.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the loop is in its wait
    const auto t0 = std::chrono::steady_clock::now();
    engine.stop();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}
// The count is fixed because the library would otherwise choose it from the manual time alone: a
// very short stop would call for a great many passes, each with its 20 ms sleep.
BENCHMARK(StopIdleEngine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Counts the engine's turns through its clock: one reading per turn.
class CountingClock final : public util::Clock {
 public:
  time_point now() const override {
    ++reads;
    return std::chrono::steady_clock::now();
  }
  void sleep_for(duration d) override { std::this_thread::sleep_for(d); }
  // Atomic because the engine reads the clock while the benchmark thread loads the count; mutable
  // because now() is const.
  mutable std::atomic<std::uint64_t> reads{0};
};

// The result is the counter, not the benchmark's own time, which is mostly the sleeps. The first
// 100 ms keep start-up turns out of the count; then the readings over 2 s are halved, so 10
// readings give 5 a second.
void IdleWakeUps(benchmark::State& state) {
  const auto app = recording_app();
  auto config = std::make_shared<engine::SharedEngineConfig>();
  config->value = engine_config_from(preferences::Preferences::defaults());
  double per_second = 0;
  for (auto _ : state) {
    auto clock = std::make_shared<CountingClock>();
    engine::ActivationEngine engine(config, app, nullptr, std::make_shared<state::SharedPreferences>(), std::nullopt,
                                    fake_services(clock));
    engine.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto before = clock->reads.load();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    per_second = static_cast<double>(clock->reads.load() - before) / 2.0;
    engine.stop();
  }
  state.counters["wakeups_per_s"] = per_second;
}
BENCHMARK(IdleWakeUps)->Iterations(1)->Unit(benchmark::kSecond);

#if !defined(_WIN32)
// A private X server for the latency run; ends with the benchmark.
class PrivateX {
 public:
  // With -displayfd, Xvfb picks a free display itself and writes its number and a newline to the
  // pipe once it is ready. On any failure the name stays empty, which the caller must check.
  PrivateX() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1920x1080x24", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The child inherits the pipe's write end, since pipe() does not set close-on-exec. A pid of 0
    // marks a failed start, which skips both the read below and the kill in the destructor.
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the write end must go before the read: if Xvfb dies, the read then sees end of
    // file at once instead of waiting out the 10 s poll.
    close(fds[1]);
    std::string number;
    char c = 0;
    pollfd p{fds[0], POLLIN, 0};
    while (pid_ > 0 && poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~PrivateX() {
    // The check matters, because kill with pid 0 would signal this program's own process group.
    // Waiting afterwards reaps the child.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = 0;
  std::string name_;
};

// Follows a motion from the X server through the listener on its hook thread and the channel to
// this thread, which receives it and runs the turn itself in place of an engine thread.
void XtestMotionToEngineTurn(benchmark::State& state) {
  PrivateX x;
  if (x.name().empty()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  // Set before the listener is made and its thread starts, so code that opens the default display
  // reaches the private server.
  setenv("DISPLAY", x.name().c_str(), 1);
  Display* display = XOpenDisplay(x.name().c_str());
  auto channel = InputChannel::create();
  auto listener = hooks::make_platform_listener();
  std::atomic<bool> displays{false};
  // The sender is copied into the thread, but the listener and the flag are captured by reference,
  // so the thread must be joined before this function returns.
  auto hook = platform::spawn_named("quorvantel-hook", [&, sender = InputChannel::Sender(channel)] {
    hooks::hook_thread_main(*listener, sender, displays);
  });
  LoopRig rig;
  InputEvent event;
  auto now = std::chrono::steady_clock::now();
  // Wait until the listener hears motion.
  for (int i = 0; i < 200; ++i) {
    // Motion sent before the listener is ready goes unheard, so it is repeated, for at most 200
    // tries of 20 ms, about 4 s.
    XTestFakeRelativeMotionEvent(display, 1, 0, CurrentTime);
    XFlush(display);
    if (channel->receive(event, std::chrono::milliseconds(20)) == InputChannel::Received::event) break;
  }
  // Drains leftover warm-up motion until 50 ms pass in silence; otherwise the first samples would
  // be matched with old events and come out too short.
  while (channel->receive(event, std::chrono::milliseconds(50)) == InputChannel::Received::event) {
  }
  std::vector<double> samples;
  int dx = 1;
  for (auto _ : state) {
    // Steps one pixel back and forth, so the pointer does not drift to the screen edge, where a
    // motion would no longer move it.
    dx = -dx;
    const auto t0 = std::chrono::steady_clock::now();
    XTestFakeRelativeMotionEvent(display, dx, 0, CurrentTime);
    // Xlib buffers requests; without the flush the motion could stay in this process while the
    // receive below waits out its second.
    XFlush(display);
    if (channel->receive(event, std::chrono::milliseconds(1000)) != InputChannel::Received::event) {
      state.SkipWithError("no motion arrived");
      // Leaves the loop rather than the function, so the listener is still stopped and its thread
      // joined.
      break;
    }
    rig.loop->turn(event, now);
    const auto t1 = std::chrono::steady_clock::now();
    samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  // Stopping comes first, since the join waits for the hook thread's main function to return.
  listener->stop();
  hook.join();
  XCloseDisplay(display);
  if (!samples.empty()) {
    std::ranges::sort(samples);
    // With all 500 samples, the median is index 250 and the 99th percentile index 495 of the
    // sorted list.
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
  }
}
BENCHMARK(XtestMotionToEngineTurn)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);
#endif

}  // namespace
}  // namespace quorvantel

BENCHMARK_MAIN();
