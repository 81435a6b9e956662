#pragma once
// Every animated value of the dock: the show/hide phase and its progress, the menu and hover
// card fades, the accent flash after a show, one motion record per item (appear, leave, size,
// hover lift) and the arrival stamps of new items. Fed once per frame by the presenter, read
// by the painters; frame-rate independent (each frame eases by the real time since the last).
// Dock thread only.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "modules/native_dock/dock_time.hpp"

namespace quorvantel::modules::native_dock::render {

enum class DockAnimationPhase : std::uint8_t { hidden = 0, showing = 1, shown = 2, hiding = 3 };

struct ItemMotion {
  float size = 0;
  float target_size = 0;
  float appear = 0;
  float leave = 0;
  float lift = 0;
  bool leaving = false;
  std::optional<Instant> leave_started_at;
};

// An item's id with the size its tile has this frame.
struct ItemSize {
  std::string id;
  float size = 0;
};

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;
using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

inline constexpr float kShowMs = 160;
inline constexpr float kHideMs = 130;
inline constexpr std::uint64_t kFlashMs = 420;
inline constexpr std::uint64_t kArrivalMs = 3000;

class DockAnimation {
 public:
  DockAnimationPhase phase = DockAnimationPhase::hidden;
  float progress = 0;
  std::optional<Instant> phase_started_at;
  std::optional<Instant> flash_started_at;
  std::optional<Instant> last_step_at;
  float menu_opacity = 0;
  float tooltip_opacity = 0;
  float tooltip_height = 0;
  float tooltip_height_target = 0;
  std::optional<std::size_t> tooltip_row;
  StringMap<ItemMotion> item_motion;
  StringMap<Instant> arrivals;
  std::vector<std::string> previous_ids;

  // Show progress at that moment (0 hidden, 1 shown).
  float progress_at(Instant now) const;
  void show(Instant now, bool reduced_motion);
  // The time the hide animation takes; zero when nothing is left to animate (the caller then
  // hides the window at once).
  std::chrono::milliseconds hide(Instant now, bool reduced_motion);
  // Fully shown at once, without animating (entering or leaving the peek pill).
  void jump_to_shown();

  // The current ids in list order; once per frame, before step.
  void track_items(std::span<const std::string> ids, Instant now);
  void step(Instant now, std::span<const ItemSize> sizes, std::optional<std::string_view> hovered_id, bool menu_open,
            bool card_wanted, std::optional<std::size_t> hovered_index, bool reduced_motion);

  bool is_animating() const;
  // Some item appeared less than 3 s ago.
  bool has_recent_arrival(Instant now) const;

 private:
  // Rebuilt every frame; kept for their storage.
  StringSet previous_set_;
  StringSet current_set_;
  StringMap<float> size_by_id_;
};

// Leaving entries whose leave reached 0.95 or that began leaving at least 0.5 s ago.
void prune_finished_leaves(StringMap<ItemMotion>& item_motion, Instant now);
// Arrivals 3 s old or older.
void prune_arrivals(StringMap<Instant>& arrivals, Instant now);

}  // namespace quorvantel::modules::native_dock::render
