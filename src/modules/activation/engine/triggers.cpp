/*
 * Decides when a drag should summon the dock. Each trigger gathers its own state from input events
 * and is then asked, without changing, whether it fires at a given time. The clutch compares held
 * keys with a combination; the dwell trigger times how long the pointer has stayed in a zone whose
 * geometry also yields the rectangle for the sentinel's band. A reset drops the gathered state,
 * and a rebuild replaces the triggers altogether.
 */
#include "modules/activation/engine/triggers.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quorvantel::modules::activation::engine {
namespace {

using preferences::ActivationTriggerKind;
using preferences::EdgeAlignment;
using preferences::ScreenEdge;

// Half the zone's length along the edge, and the gap left between the zone and a corner for start
// and end alignment.
constexpr double kHalfSpan = 260;
constexpr double kEndInset = 24;

bool horizontal(ScreenEdge edge) { return edge == ScreenEdge::top || edge == ScreenEdge::bottom; }

// On an edge from 0 to 1920, start gives 284 (a zone from 24 to 544), center 960 and end 1636.
double centre(EdgeAlignment alignment, double lo, double hi) {
  switch (alignment) {
    case EdgeAlignment::start: return lo + kEndInset + kHalfSpan;
    case EdgeAlignment::center: return (lo + hi) * 0.5;
    case EdgeAlignment::end: return hi - kEndInset - kHalfSpan;
  }
  return (lo + hi) * 0.5;
}

double depth(double margin) { return margin > 0 ? margin : 0; }  // NaN is not > 0

bool listed(const EngineConfig& config, ActivationTriggerKind kind) {
  return std::ranges::find(config.enabledTriggers, kind) != config.enabledTriggers.end();
}

}  // namespace

void ClutchKeyTrigger::on_event(const hooks::InputEvent& event, bool armed, Instant) {
  armed_ = armed;
  // Keys are tracked while unarmed too, so a combination pressed before the drag began still
  // counts.
  if (event.kind == hooks::InputKind::KeyDown) held_.insert(event.key);
  if (event.kind == hooks::InputKind::KeyUp) held_.erase(event.key);
}

// The empty check matters because all_of is true for an empty range: a combination without keys
// would otherwise fire on every armed drag. Extra held keys do not prevent firing.
bool ClutchKeyTrigger::should_fire(Instant) const {
  return armed_ && !combo_.empty() && std::ranges::all_of(combo_, [&](const HookKey& k) { return held_.contains(k); });
}

void ClutchKeyTrigger::reset() {
  held_.clear();
  armed_ = false;
}

// The band is open towards the outside, so a pointer past the edge still counts. With bottom 1080
// and margin 4, y from 1076 up is in; centred on a width of 1920, x must lie in 700..1220, both
// ends included.
bool DwellZone::contains(double x, double y) const {
  if (std::isnan(x) || std::isnan(y)) return false;
  const double m = depth(margin);
  const bool along_x = horizontal(edge);
  const double lo = along_x ? bounds.left : bounds.top;
  const double hi = along_x ? bounds.right : bounds.bottom;
  const double a = along_x ? x : y;
  bool in_band = false;
  switch (edge) {
    case ScreenEdge::top: in_band = y <= bounds.top + m; break;
    case ScreenEdge::bottom: in_band = y >= bounds.bottom - m; break;
    case ScreenEdge::left: in_band = x <= bounds.left + m; break;
    case ScreenEdge::right: in_band = x >= bounds.right - m; break;
  }
  return in_band && std::abs(a - centre(alignment, lo, hi)) <= kHalfSpan;
}

// Must keep to the same centre, span and depth as contains, or the sentinel's band would lie
// elsewhere than the zone that is timed.
DwellZone::Rect DwellZone::rect() const {
  const double m = depth(margin);
  const bool along_x = horizontal(edge);
  const double c = along_x ? centre(alignment, bounds.left, bounds.right) : centre(alignment, bounds.top, bounds.bottom);
  switch (edge) {
    case ScreenEdge::top: return {c - kHalfSpan, bounds.top, c + kHalfSpan, bounds.top + m};
    case ScreenEdge::bottom: return {c - kHalfSpan, bounds.bottom - m, c + kHalfSpan, bounds.bottom};
    case ScreenEdge::left: return {bounds.left, c - kHalfSpan, bounds.left + m, c + kHalfSpan};
    case ScreenEdge::right: return {bounds.right - m, c - kHalfSpan, bounds.right, c + kHalfSpan};
  }
  return {};
}

void DwellEdgeTrigger::on_event(const hooks::InputEvent& event, bool armed, Instant now) {
  armed_ = armed;
  if (event.kind != hooks::InputKind::PointerMove) return;
  if (zone_.contains(event.x, event.y)) {
    // Only the first move inside sets the start, so moving about within the zone does not restart
    // the wait; one move outside does.
    if (!dwell_started_at_) dwell_started_at_ = now;
  } else {
    dwell_started_at_.reset();
  }
}

bool DwellEdgeTrigger::should_fire(Instant now) const {
  if (!armed_ || !dwell_started_at_) return false;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *dwell_started_at_).count();
  // The sign is tested before the cast, since a negative time would become a huge unsigned value
  // and fire at once. With a threshold of 300, 299.9 ms truncates to 299 and does not fire yet.
  return elapsed >= 0 && static_cast<std::uint64_t>(elapsed) >= threshold_ms_;
}

void DwellEdgeTrigger::reset() {
  dwell_started_at_.reset();
  armed_ = false;
}

DwellZone dwell_zone(const EngineConfig& config, const DesktopBounds& bounds) {
  return {config.dwellEdge, config.edgeAlignment, config.edgeMarginPx, bounds};
}

void rebuild_triggers(const EngineConfig& config, std::vector<std::unique_ptr<ActivationTrigger>>& triggers,
                      const DesktopBounds& bounds) {
  // New triggers start with no held keys and no dwell time, so a rebuild during a drag loses what
  // the old ones had gathered.
  triggers.clear();
  if (listed(config, ActivationTriggerKind::clutchKey)) {
    // A text with an unknown key parses to an empty combination, so the trigger exists but does
    // not fire.
    triggers.push_back(std::make_unique<ClutchKeyTrigger>(parse_key_combination(config.clutchKey)));
  }
  if (listed(config, ActivationTriggerKind::dwellEdge)) {
    triggers.push_back(std::make_unique<DwellEdgeTrigger>(dwell_zone(config, bounds), config.dwellThresholdMs));
  }
}

}  // namespace quorvantel::modules::activation::engine
