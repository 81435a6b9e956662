/*
 * Adapts the sentinel's free functions to the engine's port interface, keeping no state of its
 * own. A null port means no sentinel existed at the time of the call.
 */
#include "modules/activation/drag_sentinel/drag_sentinel.hpp"

namespace quorvantel::modules::activation::drag_sentinel {
namespace {

class Port final : public engine::SentinelPort {
 public:
  // The namespace prefix is needed: a bare `available()` would call this method again without end.
  bool available() const override { return drag_sentinel::available(); }
  void raise(const engine::DwellZone::Rect& zone, std::uintptr_t dock_window) override {
    drag_sentinel::raise(zone, dock_window);
  }
  void lower() override { drag_sentinel::lower(); }
  bool file_drag_over_edge() const override { return drag_sentinel::file_drag_over_edge(); }
};

}  // namespace

std::shared_ptr<engine::SentinelPort> engine_port() {
  if (!available()) return nullptr;
  return std::make_shared<Port>();
}

}  // namespace quorvantel::modules::activation::drag_sentinel
