#pragma once
// The rules by which a desktop drag summons the dock: a held key combination (clutch) and a
// rest in a zone at a screen edge (dwell). Live on the engine thread only.

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "modules/activation/engine/config.hpp"
#include "modules/activation/engine/keys.hpp"
#include "modules/activation/hooks/input_event.hpp"
#include "util/clock.hpp"

namespace quorvantel::modules::activation::engine {

using Instant = util::Clock::time_point;

class ActivationTrigger {
 public:
  virtual ~ActivationTrigger() = default;
  // Every input event; `armed` while the engine's phase is not idle.
  virtual void on_event(const hooks::InputEvent& event, bool armed, Instant now) = 0;
  // Asked only while dragging.
  virtual bool should_fire(Instant now) const = 0;
  // At the end of every drag.
  virtual void reset() = 0;
  virtual preferences::ActivationTriggerKind kind() const = 0;
  // True: fires only while a file drag is over the drag sentinel (or no sentinel exists).
  virtual bool requires_file_drag() const = 0;
};

class ClutchKeyTrigger final : public ActivationTrigger {
 public:
  explicit ClutchKeyTrigger(std::vector<HookKey> combo) : combo_(std::move(combo)) {}
  void on_event(const hooks::InputEvent& event, bool armed, Instant now) override;
  bool should_fire(Instant now) const override;
  void reset() override;
  preferences::ActivationTriggerKind kind() const override { return preferences::ActivationTriggerKind::clutchKey; }
  bool requires_file_drag() const override { return false; }

 private:
  std::vector<HookKey> combo_;
  std::set<HookKey> held_;
  bool armed_ = false;
};

// The dwell zone: 520 px along the edge around the alignment's centre, `margin` deep.
struct DwellZone {
  preferences::ScreenEdge edge = preferences::ScreenEdge::bottom;
  preferences::EdgeAlignment alignment = preferences::EdgeAlignment::center;
  double margin = 0;
  DesktopBounds bounds;

  bool contains(double x, double y) const;
  // The zone as a rectangle (left, top, right, bottom), for the drag sentinel's band.
  struct Rect {
    double left, top, right, bottom;
  };
  Rect rect() const;
};

class DwellEdgeTrigger final : public ActivationTrigger {
 public:
  DwellEdgeTrigger(DwellZone zone, std::uint64_t threshold_ms) : zone_(zone), threshold_ms_(threshold_ms) {}
  void on_event(const hooks::InputEvent& event, bool armed, Instant now) override;
  bool should_fire(Instant now) const override;
  void reset() override;
  preferences::ActivationTriggerKind kind() const override { return preferences::ActivationTriggerKind::dwellEdge; }
  bool requires_file_drag() const override { return true; }

 private:
  DwellZone zone_;
  std::uint64_t threshold_ms_;
  std::optional<Instant> dwell_started_at_;
  bool armed_ = false;
};

DwellZone dwell_zone(const EngineConfig& config, const DesktopBounds& bounds);

// The clutch trigger first when listed, then the dwell trigger; at most one of each.
void rebuild_triggers(const EngineConfig& config, std::vector<std::unique_ptr<ActivationTrigger>>& triggers,
                      const DesktopBounds& bounds);

}  // namespace quorvantel::modules::activation::engine
