#pragma once
// The engine's decisions as a state machine: each turn is fed one input event or a time-out
// together with the time, and answers how long to wait for the next one, if at all. The engine
// thread drives it from the input channel; tests drive it with a fake clock.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "modules/activation/engine/config.hpp"
#include "modules/activation/engine/ports.hpp"
#include "modules/activation/engine/triggers.hpp"
#include "modules/activation/hooks/input_event.hpp"
#include "modules/native_dock/native_dock.hpp"
#include "platform/shared_mutex.hpp"
#include "state/payloads.hpp"
#include "state/shared_preferences.hpp"

namespace quorvantel::modules::activation::engine {

struct SharedEngineConfig {
  mutable platform::SharedMutex mutex;
  EngineConfig value;
};

struct EngineLoopDeps {
  std::shared_ptr<SharedEngineConfig> config;
  std::shared_ptr<std::atomic<std::uint64_t>> generation;
  std::shared_ptr<state::SharedPreferences> preferences;
  // The number of stash items.
  std::function<std::size_t()> stash_count;
  std::optional<native_dock::NativeDockHandle> dock;
  // Emits "activation-event" with this payload.
  std::function<void(std::string)> emit;
  std::shared_ptr<EnginePlatform> platform;
  std::shared_ptr<SentinelPort> sentinel;  // none: every drag counts as a file drag
  DesktopBounds bounds;
  // Set by the hook thread when the monitors changed; the bounds are read again then.
  std::shared_ptr<std::atomic<bool>> displays_changed;
  std::function<DesktopBounds()> read_bounds;
};

// How long the loop waits for input; none: until input, a settings change or a stop.
using Wait = std::optional<std::chrono::milliseconds>;
inline constexpr std::chrono::milliseconds kBusyWait{16};
inline constexpr std::uint64_t kEmptyDragHideMs = 2000;

class EngineLoop {
 public:
  explicit EngineLoop(EngineLoopDeps deps);

  // Before the first turn: triggers, toggle keys and the real pointer position.
  void begin();
  // One turn; `event` empty for a time-out. Returns the next wait.
  Wait turn(const std::optional<hooks::InputEvent>& event, Instant now);
  // Woken without input: takes up new settings only.
  Wait refresh(Instant now);
  // A time-out only while a timer can be due: a held key or button (dwell, a lost release), a
  // drag, or a show of the engine's own (the empty-drag hide).
  Wait next_wait() const;

  state::ActivationPhase phase() const { return phase_; }
  bool engine_shown() const { return engine_shown_; }
  const DesktopBounds& bounds() const { return deps_.bounds; }

 private:
  void check_configuration(Instant now);
  void parse_toggle_keys();
  void handle_event(const hooks::InputEvent& event, Instant now);
  void handle_time_out(Instant now);
  bool toggle(bool key_event);
  state::ActivationPhase pointer(const hooks::InputEvent& event);
  void drag_edges(state::ActivationPhase new_phase, Instant now);
  void auto_hide(Instant now);
  void fire_pass(state::ActivationPhase new_phase, bool timed_out, Instant now);
  void report();
  void emit(state::ActivationPhase phase, std::optional<preferences::ActivationTriggerKind> trigger);
  void post(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam);
  void show(std::uint64_t wparam, std::int64_t lparam);
  bool wants_sentinel() const;
  void lower_sentinel();
  void follow_dock_state();

  EngineLoopDeps deps_;
  std::vector<std::unique_ptr<ActivationTrigger>> triggers_;
  std::vector<HookKey> toggle_keys_;
  std::string unknown_toggle_logged_;
  std::string unknown_clutch_logged_;
  std::uint64_t seen_generation_ = 0;
  std::set<HookKey> held_keys_;
  bool toggle_latched_ = false;
  bool engine_shown_ = false;
  state::ActivationPhase phase_ = state::ActivationPhase::idle;
  state::ActivationPhase reported_phase_ = state::ActivationPhase::idle;
  bool left_down_ = false;
  double press_x_ = 0, press_y_ = 0;
  double cursor_x_ = 0, cursor_y_ = 0;
  std::optional<Instant> drag_ended_at_;
  bool sentinel_raised_ = false;
  // Held keys and the left button that the system called up at the last time-out.
  std::set<HookKey> seen_up_;
  bool left_seen_up_ = false;
};

}  // namespace quorvantel::modules::activation::engine
