/*
 * Moves the dock's animated values toward their targets as time passes. Calls to show and hide set
 * a phase with its start time and starting progress, from which the current progress is computed
 * on demand. Each frame, track_items first compares the item ids with the previous frame's and
 * opens or retires motion records; step then eases those records, the menu and the card, and drops
 * records that have finished leaving. The is_animating check tells whether values are still on
 * their way.
 */
#include "modules/native_dock/render/animation.hpp"

#include <algorithm>
#include <cmath>

namespace quorvantel::modules::native_dock::render {
namespace {

// The first step has no earlier one to measure from and assumes this many milliseconds.
constexpr float kFrameMsWithoutStep = 33;
constexpr float kFrameMsCap = 120;

float ms_float(Instant now, Instant start) { return static_cast<float>(elapsed_ms(now, start)); }

// The share of the remaining distance covered in dt. For 33 ms and a constant of 85 it is 1 -
// exp(-0.388), about 0.32; two steps of 16.5 ms end at the same place, so the frame rate does not
// change the speed.
float ease_factor(float dt, float time_constant) { return std::clamp(1.0f - std::exp(-dt / time_constant), 0.0f, 1.0f); }

// Toward the target by `e` of the difference, or onto it once within `threshold`.
float approach(float value, float target, float e, float threshold) {
  return std::fabs(target - value) > threshold ? value + (target - value) * e : target;
}

}  // namespace

float DockAnimation::progress_at(Instant now) const {
  switch (phase) {
    case DockAnimationPhase::shown: return 1;
    case DockAnimationPhase::hidden: return 0;
    case DockAnimationPhase::showing: {
      if (!phase_started_at) return 1;
      const float t = ms_float(now, *phase_started_at);
      return std::min(progress + t / (std::max(1.0f - progress, 0.001f) * kShowMs), 1.0f);
    }
    case DockAnimationPhase::hiding: {
      if (!phase_started_at) return 0;
      const float t = ms_float(now, *phase_started_at);
      // Falls from the progress at which the hide began. Starting at 0.5 the whole fade takes 65
      // ms, so after 13 ms the result is 0.5 x (1 - 13/65) = 0.4.
      return std::max(progress * (1.0f - t / (std::max(progress, 0.001f) * kHideMs)), 0.0f);
    }
  }
  return 0;
}

void DockAnimation::show(Instant now, bool reduced_motion) {
  if (reduced_motion) {
    jump_to_shown();
    return;
  }
  // Read before the phase changes, because progress_at depends on it. A show in the middle of a
  // hide thus goes on from the current progress instead of jumping.
  const float p = progress_at(now);
  if (p >= 0.999f && phase == DockAnimationPhase::shown) return;
  phase = DockAnimationPhase::showing;
  phase_started_at = now;
  progress = p;
}

std::chrono::milliseconds DockAnimation::hide(Instant now, bool reduced_motion) {
  if (reduced_motion) {
    phase = DockAnimationPhase::hidden;
    phase_started_at.reset();
    progress = 0;
    return std::chrono::milliseconds{0};
  }
  const float p = progress_at(now);
  if (p <= 0.001f && phase == DockAnimationPhase::hidden) return std::chrono::milliseconds{0};
  phase = DockAnimationPhase::hiding;
  phase_started_at = now;
  progress = p;
  const auto ms = static_cast<std::int64_t>(std::floor(std::clamp(p, 0.0f, 1.0f) * kHideMs));
  // A full hide gives 130 ms. One begun at 0.5 gives 65, raised to the minimum of 100.
  return std::chrono::milliseconds{std::max<std::int64_t>(ms, 100)};
}

void DockAnimation::jump_to_shown() {
  phase = DockAnimationPhase::shown;
  phase_started_at.reset();
  progress = 1;
}

void DockAnimation::track_items(std::span<const std::string> ids, Instant now) {
  previous_set_.clear();
  for (const auto& id : previous_ids) previous_set_.insert(id);
  current_set_.clear();
  for (const auto& id : ids) current_set_.insert(id);

  for (const auto& id : ids) {
    const auto it = item_motion.find(id);
    if (previous_set_.contains(id) || it != item_motion.end()) {
      // Known from the last frame but without a record, as when an id came back while its old
      // record was still leaving. It starts at full size, with no fade-in and no arrival stamp.
      if (it == item_motion.end()) item_motion.emplace(id, ItemMotion{52, 52, 1, 0, 0, false, std::nullopt});
    } else {
      item_motion.emplace(id, ItemMotion{0, 52, 0, 0, 0, false, std::nullopt});
      arrivals.insert_or_assign(id, now);
    }
  }
  for (auto& [id, m] : item_motion) {
    // Records already leaving are skipped, so leave_started_at keeps the first frame in which the
    // id was missing and the time limit for leaving runs from there.
    if (m.leaving || current_set_.contains(id)) continue;
    m.leaving = true;
    m.leave_started_at = now;
    m.target_size = m.size;
    m.lift = 0;
  }
  prune_arrivals(arrivals, now);
  previous_ids.assign(ids.begin(), ids.end());
}

void DockAnimation::step(Instant now, std::span<const ItemSize> sizes, std::optional<std::string_view> hovered_id,
                         bool menu_open, bool card_wanted, std::optional<std::size_t> hovered_index,
                         bool reduced_motion) {
  const float dt = last_step_at ? static_cast<float>(elapsed_ms_exact(now, *last_step_at)) : kFrameMsWithoutStep;
  last_step_at = now;

  // progress_at only computes, so the finished phase is settled here. The presenter reads the
  // hidden phase after this call to decide on hiding the window.
  if (phase == DockAnimationPhase::showing && progress_at(now) >= 0.999f) {
    jump_to_shown();
  } else if (phase == DockAnimationPhase::hiding && progress_at(now) <= 0.001f) {
    phase = DockAnimationPhase::hidden;
    phase_started_at.reset();
    progress = 0;
  }

  size_by_id_.clear();
  for (const auto& s : sizes) size_by_id_.insert_or_assign(s.id, s.size);

  float card_target = 0;
  // An open menu suppresses the card. The row is updated only while the card is wanted, so a card
  // fading out keeps the row it belonged to.
  if (!menu_open && card_wanted) {
    card_target = 1;
    tooltip_row = hovered_index;
  }
  const float menu_target = menu_open ? 1.0f : 0.0f;
  auto is_hovered = [&](const std::string& id) { return hovered_id && *hovered_id == id; };

  if (reduced_motion) {
    for (auto& [id, m] : item_motion) {
      if (m.leaving) {
        // A full leave at once lets the pruning at the end of this same step remove the record.
        m.leave = 1;
        continue;
      }
      const auto it = size_by_id_.find(id);
      // An item without a tile this frame (beyond the slot limit) settles at its target, so
      // that nothing keeps the frame timer running.
      m.size = m.target_size = it != size_by_id_.end() ? it->second : m.target_size;
      m.appear = 1;
      m.lift = is_hovered(id) ? 1.0f : 0.0f;
    }
    menu_opacity = menu_target;
    tooltip_opacity = card_target;
    if (card_target == 0) tooltip_row.reset();
    tooltip_height = tooltip_height_target;
    flash_started_at.reset();
  } else {
    // After a long pause the capped step still covers only part of the way: 120 ms at a constant
    // of 85 moves a value about 76 percent, not straight to its target.
    const float dtc = std::min(dt, kFrameMsCap);
    const float e85 = ease_factor(dtc, 85);
    const float e115 = ease_factor(dtc, 115);
    const float e133 = ease_factor(dtc, 133);
    menu_opacity = approach(menu_opacity, menu_target, e85, 0.005f);
    tooltip_opacity = approach(tooltip_opacity, card_target, e85, 0.005f);
    if (card_target == 0 && tooltip_opacity <= 0.005f) tooltip_row.reset();
    tooltip_height = approach(tooltip_height, tooltip_height_target, e85, 0.5f);
    for (auto& [id, m] : item_motion) {
      if (m.leaving) {
        m.leave = 1.0f - m.leave > 0.01f ? m.leave + (1.0f - m.leave) * e133 : 1.0f;
        m.size = std::max(m.size * (1.0f - e133), 0.0f);
        continue;
      }
      // An item without a tile this frame keeps its earlier target and goes on easing toward it.
      if (const auto it = size_by_id_.find(id); it != size_by_id_.end()) m.target_size = it->second;
      m.appear = 1.0f - m.appear > 0.005f ? m.appear + (1.0f - m.appear) * e85 : 1.0f;
      m.size = approach(m.size, m.target_size, e115, 0.5f);
      m.lift = approach(m.lift, is_hovered(id) ? 1.0f : 0.0f, e85, 0.01f);
    }
    if (flash_started_at && elapsed_ms(now, *flash_started_at) > kFlashMs - 1) flash_started_at.reset();
  }
  prune_finished_leaves(item_motion, now);
}

bool DockAnimation::is_animating() const {
  if (phase == DockAnimationPhase::showing || phase == DockAnimationPhase::hiding || flash_started_at) return true;
  // These limits fit the distances at which step snaps values onto their targets, so a settled
  // dock reports false and does not keep asking for frames.
  auto between = [](float v) { return v > 0.005f && v < 0.995f; };
  if (between(menu_opacity) || between(tooltip_opacity)) return true;
  if (std::fabs(tooltip_height - tooltip_height_target) > 0.5f) return true;
  for (const auto& [id, m] : item_motion) {
    if (m.leaving && m.leave < 0.95f) return true;
    if (m.appear < 0.995f || std::fabs(m.target_size - m.size) > 0.5f || between(m.lift)) return true;
  }
  return false;
}

bool DockAnimation::has_recent_arrival(Instant now) const {
  return std::ranges::any_of(arrivals, [&](const auto& a) { return elapsed_ms(now, a.second) < kArrivalMs; });
}

void prune_finished_leaves(StringMap<ItemMotion>& item_motion, Instant now) {
  std::erase_if(item_motion, [&](const auto& e) {
    const ItemMotion& m = e.second;
    // With steady frames leave passes 0.95 after about 400 ms (133 x ln 20). The 500 ms limit ends
    // a record whose steps came too rarely for that.
    return m.leaving && (m.leave >= 0.95f || (m.leave_started_at && elapsed_ms(now, *m.leave_started_at) >= 500));
  });
}

void prune_arrivals(StringMap<Instant>& arrivals, Instant now) {
  std::erase_if(arrivals, [&](const auto& a) { return elapsed_ms(now, a.second) >= kArrivalMs; });
}

}  // namespace quorvantel::modules::native_dock::render
