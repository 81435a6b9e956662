#pragma once
// The engine slot's operations: what `start_activation`, `stop_activation`, start-up and the
// tray's Pause do with `AppState::engine`. Lock order: the engine slot first, then the
// preferences or the dock slot, never the reverse.

#include "modules/activation/engine/activation_engine.hpp"
#include "preferences/preferences.hpp"
#include "shell/app.hpp"
#include "state/app_state.hpp"

namespace quorvantel::modules::activation {

engine::EngineConfig engine_config_from(const preferences::Preferences& prefs);

// Starts an engine unless one runs: a stopped engine in the slot is replaced by a new one
// built from the current settings, and dropped only after the new one has started.
void start_in_slot(const shell::App& app, state::AppState& state,
                   engine::EngineServices services = engine::EngineServices::real());
// Stops the engine in the slot (joining its threads) and empties the slot.
void stop_in_slot(state::AppState& state);

}  // namespace quorvantel::modules::activation
