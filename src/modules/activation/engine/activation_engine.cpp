#include "modules/activation/engine/activation_engine.hpp"

#include <algorithm>

#include "log/log.hpp"
#include "modules/stash/manager/manager.hpp"
#include "platform/thread.hpp"

namespace quorvantel::modules::activation::engine {
namespace {
constexpr std::string_view kTarget = "quorvantel_lib::modules::activation::engine";
}

DesktopBounds desktop_bounds(const std::vector<shell::Monitor>& monitors) {
  if (monitors.empty()) return {};
  DesktopBounds b{1e300, -1e300, 1e300, -1e300};
  for (const auto& m : monitors) {
    b.left = std::min(b.left, static_cast<double>(m.position.x));
    b.top = std::min(b.top, static_cast<double>(m.position.y));
    b.right = std::max(b.right, static_cast<double>(m.position.x) + m.size.width);
    b.bottom = std::max(b.bottom, static_cast<double>(m.position.y) + m.size.height);
  }
  return b;
}

ActivationEngine::ActivationEngine(std::shared_ptr<SharedEngineConfig> config, shell::App app,
                                   std::shared_ptr<stash::StashManager> stash,
                                   std::shared_ptr<state::SharedPreferences> preferences,
                                   std::optional<native_dock::NativeDockHandle> dock, EngineServices services)
    : config_(std::move(config)),
      app_(app.downgrade()),
      stash_(std::move(stash)),
      preferences_(std::move(preferences)),
      dock_(std::move(dock)),
      services_(std::move(services)) {}

ActivationEngine::~ActivationEngine() { stop(); }

bool ActivationEngine::running() const { return channel_ != nullptr && !loop_failed_.load(); }

void ActivationEngine::start() {
  if (running()) return;
  stop();  // a loop that ended by an error leaves its threads to collect
  const auto app = app_.lock();
  const auto bounds = app ? desktop_bounds(app->monitors().value_or(std::vector<shell::Monitor>{})) : DesktopBounds{};
  channel_ = hooks::InputChannel::create();
  listener_ = services_.make_listener();
  loop_failed_ = false;
  displays_changed_->store(false);
  hooks::InputChannel::Sender sender(channel_);
  auto hook = platform::try_spawn_named("quorvantel-hook", [listener = listener_.get(), sender,
                                                            changed = displays_changed_] {
    hooks::hook_thread_main(*listener, sender, *changed);
  });
  if (!hook) {
    log::error(kTarget, "failed to spawn hook thread");
    std::abort();
  }
  hook_thread_ = std::move(*hook);
  auto engine = platform::try_spawn_named("quorvantel-engine", [this, channel = channel_, bounds] {
    engine_main(channel, bounds);
  });
  if (!engine) {
    log::error(kTarget, "failed to spawn engine thread");
    std::abort();
  }
  engine_thread_ = std::move(*engine);
}

void ActivationEngine::engine_main(std::shared_ptr<hooks::InputChannel> channel, DesktopBounds bounds) {
  try {
    EngineLoopDeps deps{
        .config = config_,
        .generation = generation_,
        .preferences = preferences_,
        .stash_count = [stash = stash_] { return stash ? stash->snapshot()->size() : 0; },
        .dock = dock_,
        .emit =
            [weak = app_](std::string payload) {
              if (auto app = weak.lock()) app->emit("activation-event", std::move(payload));
            },
        .platform = services_.platform,
        .sentinel = services_.sentinel ? services_.sentinel() : nullptr,
        .bounds = bounds,
        .displays_changed = displays_changed_,
        .read_bounds =
            [weak = app_] {
              auto app = weak.lock();
              return app ? desktop_bounds(app->monitors().value_or(std::vector<shell::Monitor>{})) : DesktopBounds{};
            },
    };
    EngineLoop loop(std::move(deps));
    loop.begin();
    auto wait = loop.next_wait();
    auto& clock = *services_.clock;
    while (true) {
      hooks::InputEvent event;
      switch (channel->receive(event, wait)) {
        case hooks::InputChannel::Received::event: wait = loop.turn(event, clock.now()); break;
        case hooks::InputChannel::Received::timed_out: wait = loop.turn(std::nullopt, clock.now()); break;
        case hooks::InputChannel::Received::woken: wait = loop.refresh(clock.now()); break;
        case hooks::InputChannel::Received::stopped:
        case hooks::InputChannel::Received::closed: return;
      }
    }
  } catch (const std::exception& e) {
    loop_failed_ = true;
    log::error(kTarget, "activation: engine loop ended: {}", e.what());
  } catch (...) {
    loop_failed_ = true;
    log::error(kTarget, "activation: engine loop ended: {}", "unknown exception");
  }
}

void ActivationEngine::stop() {
  if (channel_) channel_->request_stop();
  if (engine_thread_.joinable()) {
    // The loop's last hold on the application can be what ends it, and the engine with it.
    if (engine_thread_.get_id() == std::this_thread::get_id()) {
      engine_thread_.detach();
    } else {
      engine_thread_.join();
    }
  }
  if (listener_) listener_->stop();
  if (hook_thread_.joinable()) hook_thread_.join();
  if (channel_) channel_->close_receiver();
  channel_.reset();
  listener_.reset();
}

void ActivationEngine::set_config(EngineConfig config) {
  {
    std::unique_lock lock(config_->mutex);
    config_->value = std::move(config);
  }
  generation_->fetch_add(1);
  // An idle loop waits with no time-out: it takes the settings up now, not at the next input.
  if (channel_) channel_->wake();
}

}  // namespace quorvantel::modules::activation::engine
