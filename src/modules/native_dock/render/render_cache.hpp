#pragma once
// The dock's drawing caches, behind one mutex: the spare canvases the presenter hands back
// (at most two; a canvas of another size is laid out in a spare one's memory when it fits),
// the last tile magnification and the body shadow images of the latest width steps.

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "modules/native_dock/render/raster.hpp"

namespace quorvantel::modules::native_dock::render {

// The last computation of the tile magnification.
struct RowHeightsCache {
  std::vector<float> heights;
  std::size_t count = 0;
  float origin = 0;
  float pointer = 0;
  std::optional<bool> active;  // none: never computed
};

struct BodyShadow {
  Pixmap image;
  std::uint32_t width_key = 0;
  Color colour = 0;
};

struct RenderCache {
  static constexpr std::size_t kMaxSpareCanvases = 2;
  // The body's width wanders over a few steps while the pointer crosses the row.
  static constexpr std::size_t kMaxOlderShadows = 6;

  std::mutex mutex;
  std::vector<Pixmap> spare_canvases;
  RowHeightsCache row_heights;
  std::optional<BodyShadow> body_shadow;      // the one drawn last
  std::vector<BodyShadow> older_shadows;      // earlier width steps, newest last
  // Canvases made new rather than reused, since start (for the frame benchmark).
  std::uint64_t canvas_allocations = 0;

  // A transparent canvas of exactly that size: a spare one of that size, else one laid out in
  // the memory of a spare one large enough, else a new one with room to grow. None when the
  // size is refused.
  std::optional<Pixmap> take_canvas(std::uint32_t width, std::uint32_t height);
  // Kept when fewer than two are spare, else let go.
  void give_back(Pixmap canvas);
  // Makes `key` and `colour` the current shadow: the current one, an older one, or none
  // (then the caller builds it). Under the mutex.
  bool select_shadow(std::uint32_t key, Color colour);
};

}  // namespace quorvantel::modules::native_dock::render
