#pragma once
// The activation engine: decides from global input when the dock is summoned and sent away.
// It owns the hook thread (`quorvantel-hook`, the listener) and the engine thread
// (`quorvantel-engine`, the loop). Called only under the application's engine-slot mutex.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "modules/activation/engine/engine_loop.hpp"
#include "modules/activation/hooks/channel.hpp"
#include "modules/activation/hooks/listener.hpp"
#include "modules/native_dock/native_dock.hpp"
#include "shell/app.hpp"
#include "state/shared_preferences.hpp"
#include "util/clock.hpp"

namespace quorvantel::modules::stash {
class StashManager;
}

namespace quorvantel::modules::activation::engine {

// The engine's links to the system; `real()` for the program, fakes in tests.
struct EngineServices {
  std::function<std::unique_ptr<hooks::Listener>()> make_listener;
  std::shared_ptr<EnginePlatform> platform;
  std::function<std::shared_ptr<SentinelPort>()> sentinel;  // none: no sentinel
  std::shared_ptr<util::Clock> clock;
  static EngineServices real();
};

// The union of the monitors, or 1920 x 1080 when none is listed.
DesktopBounds desktop_bounds(const std::vector<shell::Monitor>& monitors);

class ActivationEngine {
 public:
  ActivationEngine(std::shared_ptr<SharedEngineConfig> config, shell::App app,
                   std::shared_ptr<stash::StashManager> stash, std::shared_ptr<state::SharedPreferences> preferences,
                   std::optional<native_dock::NativeDockHandle> dock, EngineServices services = EngineServices::real());
  ActivationEngine(const ActivationEngine&) = delete;
  ActivationEngine& operator=(const ActivationEngine&) = delete;
  ~ActivationEngine();

  // Installs the hooks and starts both threads; nothing when already running.
  void start();
  // Wakes the loop, joins it, removes the hooks and joins the hook thread.
  void stop();
  // Swaps the configuration and wakes the loop, which rebuilds its triggers.
  void set_config(EngineConfig config);
  // Started and not stopped, and the loop did not end by an error.
  bool running() const;

 private:
  void engine_main(std::shared_ptr<hooks::InputChannel> channel, DesktopBounds bounds);

  std::shared_ptr<SharedEngineConfig> config_;
  std::shared_ptr<std::atomic<std::uint64_t>> generation_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  // Weak: the application owns the engine through its state.
  shell::WeakApp app_;
  std::shared_ptr<stash::StashManager> stash_;
  std::shared_ptr<state::SharedPreferences> preferences_;
  std::optional<native_dock::NativeDockHandle> dock_;
  EngineServices services_;

  std::shared_ptr<hooks::InputChannel> channel_;  // set while running
  std::unique_ptr<hooks::Listener> listener_;
  std::shared_ptr<std::atomic<bool>> displays_changed_ = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> loop_failed_{false};
  std::thread engine_thread_;
  std::thread hook_thread_;
};

}  // namespace quorvantel::modules::activation::engine
