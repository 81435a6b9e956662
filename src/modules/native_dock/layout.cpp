/*
 * Works out tile counts, tile sizes and the window's corner by plain calculation; the only shared
 * state is the row cache, which row_heights reads and writes under its mutex. Sizes are matched to
 * tiles by index alone, so they must come in row order: shown items, the overflow tile, then the
 * pending ones. place_dock calculates in 64 bits relative to the display and adds the display's
 * desktop offset last.
 */
#include "modules/native_dock/layout.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "util/saturate.hpp"

namespace quorvantel::modules::native_dock {
namespace {

constexpr float kMagnification = 0.28f;
// Divides the squared distance, so the swelling fades smoothly: 60 px from the pointer, exp(-3600
// / 7200) is about 0.61 and the tile about 60.8 wide.
constexpr float kSpread = 7200;

float clamp01(float v) { return std::max(std::min(v, 1.0f), 0.0f); }

// lo..hi when the range is not empty; else `fallback`.
std::int64_t clamp_or(std::int64_t v, std::int64_t lo, std::int64_t hi, std::int64_t fallback) {
  // std::clamp is undefined when lo exceeds hi, so an empty range has to be caught first.
  return lo <= hi ? std::clamp(v, lo, hi) : fallback;
}

std::int32_t to_i32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

std::vector<float> row_heights(render::RenderCache& cache, std::size_t count, float origin, float pointer_x,
                               bool active) {
  std::lock_guard lock(cache.mutex);
  auto& c = cache.row_heights;
  // Floats are compared by their bits: a NaN input matches itself and can still hit the cache,
  // while 0 against -0 merely costs a recalculation. An empty `active` means nothing is cached
  // yet.
  if (c.active && *c.active == active && c.count == count && std::bit_cast<std::uint32_t>(c.origin) ==
      std::bit_cast<std::uint32_t>(origin) && std::bit_cast<std::uint32_t>(c.pointer) ==
      std::bit_cast<std::uint32_t>(pointer_x))
    return c.heights;
  c.heights.assign(count, kBaseTile);
  if (active) {
    // A tile's size depends on its centre, and the centre on the sizes up to it, so the row is
    // refined in repeated passes. With origin 0 and pointer 26 the first tile goes to 66.56; its
    // centre then moves to 33.28 and the second pass gives about 66.45.
    for (int pass = 0; pass < 5; ++pass) {
      float x = origin;
      for (float& h : c.heights) {
        const float centre = h * 0.5f + x;
        const float d = centre - pointer_x;
        h = kBaseTile * (1.0f + kMagnification * std::exp(-(d * d) / kSpread));
        x = x + h + kTileGap;
      }
    }
  }
  c.count = count;
  c.origin = origin;
  c.pointer = pointer_x;
  c.active = active;
  return c.heights;
}

std::vector<std::string> collect_item_ids(std::span<const state::StashItem> items) {
  std::vector<std::string> ids;
  ids.reserve(items.size());
  for (const auto& item : items) ids.push_back(item.id);
  return ids;
}

std::vector<render::ItemSize> pair_ids_with_sizes(std::span<const state::StashItem> items, std::size_t visible,
                                                  std::span<const float> sizes) {
  const std::size_t n = std::min({visible, items.size(), sizes.size()});
  std::vector<render::ItemSize> pairs;
  pairs.reserve(n);
  for (std::size_t i = 0; i < n; ++i) pairs.push_back({items[i].id, sizes[i]});
  return pairs;
}

std::vector<float> tile_widths(std::span<const float> sizes, std::span<const state::StashItem> items,
                               std::size_t visible, bool overflow, std::size_t pending,
                               const render::DockAnimation& animation, bool reduced_motion) {
  std::vector<float> widths;
  widths.reserve(std::max(sizes.size(), visible + pending + 1));
  auto size_at = [&](std::size_t i) { return i < sizes.size() ? sizes[i] : kBaseTile; };
  std::size_t i = 0;
  for (; i < visible && i < items.size(); ++i) {
    const float base = size_at(i);
    if (reduced_motion || animation.item_motion.empty()) {
      widths.push_back(base);
      continue;
    }
    const auto it = animation.item_motion.find(items[i].id);
    if (it == animation.item_motion.end()) {
      widths.push_back(base);
      continue;
    }
    const render::ItemMotion& m = it->second;
    // Leaving scales down whatever appearing has reached: appear 1, leave 0.25 and size 60 give
    // 45.
    const float v = clamp01(clamp01(m.appear) * (1.0f - clamp01(m.leave)));
    widths.push_back(std::max(v * std::max(m.size, 0.0f), 1.0f));
  }
  // `i` carries on from the items: with three shown, sizes[3] is the overflow tile's and the
  // pending tiles start at sizes[4].
  if (overflow) widths.push_back(size_at(i++));
  for (std::size_t k = 0; k < pending; ++k) widths.push_back(size_at(i++));
  for (; i < sizes.size(); ++i) widths.push_back(sizes[i]);
  return widths;
}

TileCounts tile_counts(std::size_t item_count, std::uint32_t slot_limit) {
  const std::size_t limit = std::max<std::uint32_t>(slot_limit, 1);
  // The overflow tile takes up a slot itself: with a limit of 5, five items all show, but seven
  // give 4 shown and 3 hidden.
  if (item_count <= limit) return {item_count, false, 0};
  return {limit - 1, true, item_count - (limit - 1)};
}

WindowOrigin place_dock(const Placement& p) {
  const std::int64_t ws = p.screen.width;
  const std::int64_t hs = p.screen.height;
  const std::int64_t w = p.width;
  const std::int64_t h = p.height;
  // The clamps' ranges are empty on a screen smaller than the canvas.
  const std::int64_t x_fallback = (ws - w) / 2;
  const std::int64_t y_fallback = hs - h;
  std::int64_t x = 0;
  std::int64_t y = 0;
  if (p.mode == preferences::DropZonePosition::edge) {
    const std::int64_t d = std::max<std::int64_t>(util::saturating_round<std::int32_t>(p.edge_distance_px), 0);
    const double f = p.alignment == preferences::EdgeAlignment::start    ? 0.0
                     : p.alignment == preferences::EdgeAlignment::center ? 0.5
                                                                         : 1.0;
    x = w > ws ? x_fallback
               : 24 + static_cast<std::int64_t>(std::floor(static_cast<double>(std::max<std::int64_t>(ws - w - 48, 0)) * f));
    y = clamp_or(hs - h - d - 48, 0, hs - h, y_fallback);
  } else {
    std::optional<DockShowRequest> request = p.request;
    if (request && request->x < 0 && request->y < 0) request.reset();
    // A cursor point is on the desktop; the rules below work on the display's own pixels.
    const double px = request ? request->x - p.screen.left : static_cast<double>(ws) * 0.5;
    const double py = request ? request->y - p.screen.top : static_cast<double>(hs - (h + 48));
    const std::int64_t tx = util::saturating_trunc<std::int32_t>(px);
    const std::int64_t ty = util::saturating_trunc<std::int32_t>(py);
    x = clamp_or(tx - w / 2, 0, ws - w, x_fallback);
    // The point sets the bottom edge: for ty 900 and h 300, peeking gives 592, ending 8 px above
    // the point; otherwise 608, ending 8 px below it.
    y = clamp_or(p.peeking ? ty - 8 - h : ty + 8 - h, 0, hs - h, y_fallback);
  }
  return {to_i32(x + p.screen.left), to_i32(y + p.screen.top)};
}

}  // namespace quorvantel::modules::native_dock
