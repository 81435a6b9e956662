#pragma once
// What the engine loop asks of the world besides its input: the real input state, the
// full-screen rule and the drag sentinel. One implementation per target; tests pass fakes.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "modules/activation/engine/keys.hpp"
#include "modules/activation/engine/triggers.hpp"

namespace quorvantel::modules::activation::engine {

class EnginePlatform {
 public:
  virtual ~EnginePlatform() = default;
  // A full-screen application, a busy state or presentation mode is in front.
  virtual bool fullscreen_app_active() = 0;
  // The real state of a key or the left button, to drop a key-up or button-up that never
  // arrived (a locked screen, the secure desktop, a full channel). True when unknown.
  virtual bool key_is_down(const HookKey& key) = 0;
  virtual bool left_button_is_down() = 0;
  virtual std::optional<std::pair<double, double>> pointer_position() = 0;
};

// The drag sentinel as the engine sees it: an invisible band over the dwell zone that notes
// whether a drag over it offers files.
class SentinelPort {
 public:
  virtual ~SentinelPort() = default;
  virtual bool available() const = 0;
  // Lays the band over `zone`, directly beneath the dock window.
  virtual void raise(const DwellZone::Rect& zone, std::uintptr_t dock_window) = 0;
  // Takes the band away and forgets any file drag it saw.
  virtual void lower() = 0;
  virtual bool file_drag_over_edge() const = 0;
};

// The target's own: the X server on Linux, Win32 on Windows.
std::shared_ptr<EnginePlatform> make_engine_platform();

}  // namespace quorvantel::modules::activation::engine
