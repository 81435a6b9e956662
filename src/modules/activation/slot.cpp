/*
 * Builds the engine from a snapshot of the preferences and swaps it into or out of the shared
 * state. Starting and stopping both hold the slot's mutex throughout, so two concurrent starts
 * cannot both find the slot free.
 */
#include "modules/activation/slot.hpp"

#include <mutex>

namespace quorvantel::modules::activation {

engine::EngineConfig engine_config_from(const preferences::Preferences& prefs) {
  const auto& a = prefs.activation;
  return engine::EngineConfig{
      .enabledTriggers = a.enabledTriggers,
      .clutchKey = a.clutchKey,
      .dwellThresholdMs = a.dwellThresholdMs,
      .dragDistanceThreshold = a.dragDistanceThreshold,
      .edgeMarginPx = a.edgeMarginPx,
      .suppressInFullscreen = a.suppressInFullscreen,
      .dwellEdge = a.dwellEdge,
      .edgeAlignment = prefs.dropZone.edgeAlignment,
  };
}

void start_in_slot(const shell::App& app, state::AppState& state, engine::EngineServices services) {
  std::lock_guard lock(state.engine.mutex);
  if (state.engine.value && state.engine.value->running()) return;
  auto config = std::make_shared<engine::SharedEngineConfig>();
  config->value = engine_config_from(*state.preferences->get());
  std::optional<native_dock::NativeDockHandle> dock;
  {
    // The dock's lock covers only the copy and is released before the engine is built and started.
    std::lock_guard dock_lock(state.dock.mutex);
    dock = state.dock.value;
  }
  auto fresh = std::make_shared<engine::ActivationEngine>(std::move(config), app, state.stash, state.preferences,
                                                          std::move(dock), std::move(services));
  fresh->start();
  // Reached only once `start` has returned, so an exception there leaves the slot as it was.
  auto previous = std::exchange(state.engine.value, std::move(fresh));
  previous.reset();
}

void stop_in_slot(state::AppState& state) {
  std::lock_guard lock(state.engine.mutex);
  // Stopped explicitly because the reset drops only the slot's own reference.
  if (state.engine.value) state.engine.value->stop();
  state.engine.value.reset();
}

}  // namespace quorvantel::modules::activation
