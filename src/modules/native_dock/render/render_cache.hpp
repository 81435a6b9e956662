#pragma once
// The dock's drawing caches, behind one mutex: the spare canvases the presenter hands back
// (at most two), the last tile magnification and the body shadow image of the current width
// step and colour.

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

  std::mutex mutex;
  std::vector<Pixmap> spare_canvases;
  RowHeightsCache row_heights;
  std::optional<BodyShadow> body_shadow;
  // Canvases made new rather than reused, since start (for the frame benchmark).
  std::uint64_t canvas_allocations = 0;

  // A transparent canvas of exactly that size: a spare one cleared, else a new one (the other
  // spares are let go). None when the size is refused.
  std::optional<Pixmap> take_canvas(std::uint32_t width, std::uint32_t height);
  // Kept when fewer than two are spare, else let go.
  void give_back(Pixmap canvas);
};

}  // namespace quorvantel::modules::native_dock::render
