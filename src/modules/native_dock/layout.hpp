#pragma once
// The dock's row geometry and its place on the screen: the tile magnification around the
// pointer (cached: unchanged inputs do no exponentials), the helpers that pair items with
// their sizes and give the drawn width of every tile, and the window's top-left corner.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "modules/native_dock/dock_port.hpp"
#include "modules/native_dock/native_dock.hpp"
#include "modules/native_dock/render/animation.hpp"
#include "modules/native_dock/render/render_cache.hpp"
#include "preferences/enums.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::native_dock {

inline constexpr float kBaseTile = 52;
inline constexpr float kTileGap = 8;

// The side of each of `count` tiles in a row starting at `origin`: 52 far from the pointer,
// up to 66.56 under it when `active`. Takes the cache's mutex.
std::vector<float> row_heights(render::RenderCache& cache, std::size_t count, float origin, float pointer_x,
                               bool active);

std::vector<std::string> collect_item_ids(std::span<const state::StashItem> items);

// (id, size) for the first min(visible, items, sizes) items.
std::vector<render::ItemSize> pair_ids_with_sizes(std::span<const state::StashItem> items, std::size_t visible,
                                                  std::span<const float> sizes);

// The drawn width of every tile in row order (shown items, the overflow tile, the pending
// tiles): appearing and leaving items at their animated size, never below 1 px.
std::vector<float> tile_widths(std::span<const float> sizes, std::span<const state::StashItem> items,
                               std::size_t visible, bool overflow, std::size_t pending,
                               const render::DockAnimation& animation, bool reduced_motion);

// How many item tiles a stash of `item_count` gets and whether an overflow tile stands for
// the rest; a limit of 0 counts as 1.
struct TileCounts {
  std::size_t shown = 0;
  bool overflow = false;
  std::size_t hidden = 0;  // items the overflow tile stands for
};
TileCounts tile_counts(std::size_t item_count, std::uint32_t slot_limit);

struct Placement {
  ScreenSize screen;
  std::uint32_t width = 0;  // the canvas
  std::uint32_t height = 0;
  preferences::DropZonePosition mode = preferences::DropZonePosition::edge;
  preferences::EdgeAlignment alignment = preferences::EdgeAlignment::center;
  double edge_distance_px = 12;
  std::optional<DockShowRequest> request;  // the last stored show request
  bool peeking = false;
};

struct WindowOrigin {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const WindowOrigin&) const = default;
};

// Against the primary display's full size, offset to where it lies on the desktop. A request whose two coordinates are both negative
// ("show the dock", not a cursor point) counts as none. A canvas wider than the screen is
// centred on it, one taller than the screen keeps its bottom (the body) on it.
WindowOrigin place_dock(const Placement& p);

}  // namespace quorvantel::modules::native_dock
