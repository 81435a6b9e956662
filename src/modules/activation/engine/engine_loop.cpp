#include "modules/activation/engine/engine_loop.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <mutex>

#include "log/log.hpp"

namespace quorvantel::modules::activation::engine {
namespace {

using hooks::InputEvent;
using hooks::InputKind;
using hooks::MouseButton;
using native_dock::WM_DOCK_HIDE;
using native_dock::WM_DOCK_QUICK_PREVIEW;
using native_dock::WM_DOCK_SHOW;
using state::ActivationPhase;

constexpr std::string_view kTarget = "quorvantel_lib::modules::activation::engine";

constexpr std::array kQuickLookModifiers{
    HookKey::named(KeyName::ShiftLeft), HookKey::named(KeyName::ShiftRight), HookKey::named(KeyName::ControlLeft),
    HookKey::named(KeyName::ControlRight), HookKey::named(KeyName::AltLeft), HookKey::named(KeyName::AltRight),
    HookKey::named(KeyName::MetaLeft), HookKey::named(KeyName::MetaRight),
};

void log_unknown_once(std::string_view text, std::string& logged, std::string_view what) {
  if (!names_unknown_key(text)) {
    logged.clear();
    return;
  }
  if (logged == text) return;
  logged = text;
  log::warn(kTarget, "activation: the {} names an unknown key; it is off", what);
}

std::uint64_t whole_ms(Instant from, Instant to) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

EngineLoop::EngineLoop(EngineLoopDeps deps) : deps_(std::move(deps)) {}

void EngineLoop::begin() {
  {
    std::shared_lock lock(deps_.config->mutex);
    rebuild_triggers(deps_.config->value, triggers_, deps_.bounds);
    log_unknown_once(deps_.config->value.clutchKey, unknown_clutch_logged_, "clutch key");
  }
  seen_generation_ = deps_.generation->load();
  parse_toggle_keys();
  if (deps_.platform) {
    if (auto at = deps_.platform->pointer_position()) std::tie(cursor_x_, cursor_y_) = *at;
  }
}

void EngineLoop::parse_toggle_keys() {
  const std::string text = deps_.preferences->get()->dropZone.toggleHotkey;
  toggle_keys_ = parse_key_combination(text);
  log_unknown_once(text, unknown_toggle_logged_, "toggle hotkey");
}

void EngineLoop::check_configuration(Instant now) {
  const auto generation = deps_.generation->load();
  const bool displays = deps_.displays_changed && deps_.displays_changed->exchange(false);
  if (displays && deps_.read_bounds) deps_.bounds = deps_.read_bounds();
  if (generation == seen_generation_ && !displays) return;
  {
    std::shared_lock lock(deps_.config->mutex);
    rebuild_triggers(deps_.config->value, triggers_, deps_.bounds);
    log_unknown_once(deps_.config->value.clutchKey, unknown_clutch_logged_, "clutch key");
  }
  // New triggers start empty: keys held across a settings or display change still count.
  const bool armed = phase_ != ActivationPhase::idle;
  for (const auto& key : held_keys_) {
    for (auto& trigger : triggers_) trigger->on_event(InputEvent::key_down(key), armed, now);
  }
  if (generation != seen_generation_) parse_toggle_keys();
  seen_generation_ = generation;
}

Wait EngineLoop::next_wait() const {
  const bool busy = !held_keys_.empty() || left_down_ || engine_shown_ || phase_ != ActivationPhase::idle;
  return busy ? Wait(kBusyWait) : std::nullopt;
}

Wait EngineLoop::refresh(Instant now) {
  check_configuration(now);
  follow_dock_state();
  return next_wait();
}

Wait EngineLoop::turn(const std::optional<InputEvent>& event, Instant now) {
  check_configuration(now);
  follow_dock_state();
  if (event) {
    handle_event(*event, now);
  } else {
    handle_time_out(now);
  }
  return next_wait();
}

// A hide made elsewhere (the dock's own timer, the tray, a command) ends the engine's show.
void EngineLoop::follow_dock_state() {
  if (deps_.dock && !deps_.dock->shown->load()) engine_shown_ = false;
}

void EngineLoop::handle_event(const InputEvent& event, Instant now) {
  // Input is flowing: a release still on its way may be right behind it.
  seen_up_.clear();
  left_seen_up_ = false;
  bool check_toggle = !toggle_latched_;
  if (event.kind == InputKind::KeyDown) {
    held_keys_.insert(event.key);
    const bool modifier = std::ranges::any_of(kQuickLookModifiers, [&](const HookKey& k) { return held_keys_.contains(k); });
    if (event.key == HookKey::named(KeyName::Space) && phase_ == ActivationPhase::idle && !modifier) {
      post(WM_DOCK_QUICK_PREVIEW, 0, 0);
    }
    check_toggle = toggle(true);
  } else if (event.kind == InputKind::KeyUp) {
    held_keys_.erase(event.key);
    // A release never toggles; it only ends the latch once the combination is broken.
    if (!toggle(false)) toggle_latched_ = false;
    check_toggle = false;
  }
  if (check_toggle) (void)toggle(true);

  const auto new_phase = pointer(event);
  const bool armed = new_phase != ActivationPhase::idle;
  for (auto& trigger : triggers_) trigger->on_event(event, armed, now);
  drag_edges(new_phase, now);
  auto_hide(now);
  fire_pass(new_phase, false, now);
  report();
}

// Answers whether the toggle combination is complete; with `act`, latches it and toggles the
// dock on the first complete turn.
bool EngineLoop::toggle(bool act) {
  const bool complete = !toggle_keys_.empty() && !held_keys_.empty() &&
                        std::ranges::all_of(toggle_keys_, [&](const HookKey& k) { return held_keys_.contains(k); });
  if (!act) return complete;
  if (!complete) {
    toggle_latched_ = false;
    return false;
  }
  if (toggle_latched_) return false;
  toggle_latched_ = true;
  if (!deps_.dock) return false;
  if (deps_.dock->shown->load()) {
    post(WM_DOCK_HIDE, 0, 0);
    engine_shown_ = false;
  } else {
    show(2, 2500);
    engine_shown_ = true;
    drag_ended_at_.reset();
  }
  return false;
}

ActivationPhase EngineLoop::pointer(const InputEvent& event) {
  switch (event.kind) {
    case InputKind::PointerMove: {
      cursor_x_ = event.x;
      cursor_y_ = event.y;
      if (phase_ != ActivationPhase::idle || !left_down_) return phase_;
      const double dx = event.x - press_x_;
      const double dy = event.y - press_y_;
      std::shared_lock lock(deps_.config->mutex);
      return std::sqrt(dx * dx + dy * dy) >= deps_.config->value.dragDistanceThreshold ? ActivationPhase::dragging
                                                                                         : ActivationPhase::idle;
    }
    case InputKind::ButtonDown:
      if (event.button == MouseButton::left) {
        left_down_ = true;
        press_x_ = cursor_x_;
        press_y_ = cursor_y_;
      }
      return phase_;
    case InputKind::ButtonUp:
      if (event.button != MouseButton::left) return phase_;
      left_down_ = false;
      return ActivationPhase::idle;
    default: return phase_;
  }
}

bool EngineLoop::wants_sentinel() const {
  return deps_.sentinel && deps_.sentinel->available() &&
         std::ranges::any_of(triggers_, [](const auto& t) { return t->requires_file_drag(); });
}

void EngineLoop::lower_sentinel() {
  if (!sentinel_raised_) return;
  sentinel_raised_ = false;
  deps_.sentinel->lower();
}

void EngineLoop::drag_edges(ActivationPhase new_phase, Instant now) {
  if (phase_ != ActivationPhase::idle && new_phase == ActivationPhase::idle) {
    lower_sentinel();
    for (auto& trigger : triggers_) trigger->reset();
    drag_ended_at_ = now;
  } else if (phase_ == ActivationPhase::idle && new_phase == ActivationPhase::dragging && wants_sentinel()) {
    // Only over the dwell zone, and only when a trigger needs to know about files: the band
    // refuses every drop that lands on it.
    DwellZone::Rect zone{};
    {
      std::shared_lock lock(deps_.config->mutex);
      zone = dwell_zone(deps_.config->value, deps_.bounds).rect();
    }
    deps_.sentinel->raise(zone, deps_.dock ? deps_.dock->hwnd : 0);
    sentinel_raised_ = true;
  }
}

void EngineLoop::auto_hide(Instant now) {
  if (!engine_shown_) return;
  std::size_t items = deps_.stash_count ? deps_.stash_count() : 0;
  // A copy still running will become an item.
  if (deps_.dock) items += deps_.dock->pending_ingest_jobs->load();
  if (items > 0) {
    drag_ended_at_.reset();
    return;
  }
  if (!drag_ended_at_ || whole_ms(*drag_ended_at_, now) < kEmptyDragHideMs) return;
  drag_ended_at_.reset();
  post(WM_DOCK_HIDE, 0, 0);
  engine_shown_ = false;
}

void EngineLoop::fire_pass(ActivationPhase new_phase, bool timed_out, Instant now) {
  const bool dragging = timed_out ? phase_ == ActivationPhase::dragging : new_phase == ActivationPhase::dragging;
  if (!dragging) {
    if (!timed_out) phase_ = new_phase;
    return;
  }
  std::shared_lock lock(deps_.config->mutex);
  const auto& config = deps_.config->value;
  if (config.suppressInFullscreen && deps_.platform && deps_.platform->fullscreen_app_active()) {
    phase_ = ActivationPhase::dragging;
    return;
  }
  const bool no_sentinel = !deps_.sentinel || !deps_.sentinel->available();
  for (const auto& trigger : triggers_) {
    if (std::ranges::find(config.enabledTriggers, trigger->kind()) == config.enabledTriggers.end()) continue;
    if (!trigger->should_fire(now)) continue;
    if (trigger->requires_file_drag() && !no_sentinel && !deps_.sentinel->file_drag_over_edge()) continue;
    show(1, 0);
    emit(ActivationPhase::activated, trigger->kind());
    reported_phase_ = ActivationPhase::activated;
    phase_ = ActivationPhase::activated;
    engine_shown_ = true;
    drag_ended_at_.reset();
    lower_sentinel();
    return;
  }
  phase_ = ActivationPhase::dragging;
}

void EngineLoop::handle_time_out(Instant now) {
  // Key-ups and button-ups can be lost (a locked screen, the secure desktop, a full channel):
  // what the system says is no longer down is released here. Only at the second time-out in a
  // row, with no input between: the system knows of a release before its event has come through
  // the hook, and a chord's keys still on their way would find its first key gone.
  if (deps_.platform) {
    std::set<HookKey> up;
    for (const auto& key : held_keys_) {
      if (!deps_.platform->key_is_down(key)) up.insert(key);
    }
    const bool left_up = left_down_ && !deps_.platform->left_button_is_down();
    std::vector<HookKey> lost;
    std::ranges::copy_if(up, std::back_inserter(lost), [&](const HookKey& key) { return seen_up_.contains(key); });
    const bool left_lost = left_up && left_seen_up_;
    for (const auto& key : lost) {
      up.erase(key);
      handle_event(InputEvent::key_up(key), now);
    }
    if (left_lost) handle_event(InputEvent::button_up(MouseButton::left), now);
    seen_up_ = std::move(up);
    left_seen_up_ = left_up && !left_lost;
  }
  auto_hide(now);
  fire_pass(phase_, true, now);
  report();
}

void EngineLoop::report() {
  if (phase_ == reported_phase_ || phase_ == ActivationPhase::activated) return;
  emit(phase_, std::nullopt);
  reported_phase_ = phase_;
}

void EngineLoop::emit(ActivationPhase phase, std::optional<preferences::ActivationTriggerKind> trigger) {
  if (!deps_.emit) return;
  deps_.emit(state::ActivationState::to_event("activation-event", {phase, trigger, cursor_x_, cursor_y_}).payload);
}

void EngineLoop::post(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) {
  if (!deps_.dock) return;
  // The dock confirms this when it shows or hides; until then the engine's own posts decide.
  if (message == WM_DOCK_HIDE) deps_.dock->shown->store(false);
  native_dock::post_dock_message(*deps_.dock, message, wparam, lparam);
}

void EngineLoop::show(std::uint64_t wparam, std::int64_t lparam) {
  if (!deps_.dock) return;
  {
    std::lock_guard lock(deps_.dock->show_request->mutex);
    deps_.dock->show_request->request = native_dock::DockShowRequest{cursor_x_, cursor_y_};
  }
  deps_.dock->shown->store(true);
  native_dock::post_dock_message(*deps_.dock, WM_DOCK_SHOW, wparam, lparam);
}

}  // namespace quorvantel::modules::activation::engine
