/*
 * Fills the engine's services with the real implementations: platform and clock are made here,
 * while the listener and sentinel functions are handed over uncalled.
 */
#include "modules/activation/drag_sentinel/drag_sentinel.hpp"
#include "modules/activation/engine/activation_engine.hpp"

namespace quorvantel::modules::activation::engine {

EngineServices EngineServices::real() {
  return EngineServices{
      .make_listener = hooks::make_platform_listener,
      .platform = make_engine_platform(),
      .sentinel = drag_sentinel::engine_port,
      .clock = util::steady_clock(),
  };
}

}  // namespace quorvantel::modules::activation::engine
