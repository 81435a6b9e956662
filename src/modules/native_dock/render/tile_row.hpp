#pragma once
// The row of tiles inside the expanded dock's body: one tile per shown item with its picture
// and state marks (lift, hover ring, selection, busy spinner, remove badge, arrival dot), a
// divider before the pending tiles, the overflow tile and one placeholder per pending job.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "modules/native_dock/render/animation.hpp"
#include "modules/native_dock/render/font.hpp"
#include "modules/native_dock/render/palette.hpp"
#include "modules/native_dock/render/raster.hpp"
#include "modules/native_dock/render/thumbnail_source.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::native_dock::render {

struct RowRect {
  float x = 0, y = 0, w = 0, h = 0;
  bool operator==(const RowRect&) const = default;
};

struct TileRowInput {
  float xs = 0;  // x of the first tile
  float y0 = 0;  // top of the band
  std::span<const float> widths;  // one per tile: shown items, overflow tile, pending tiles
  std::span<const state::StashItem> shown_items;
  std::optional<std::size_t> overflow_count;  // present with the overflow tile
  std::size_t pending = 0;
  std::optional<std::size_t> hovered_row;
  bool overflow_tile_hovered = false;
  const std::set<std::string, std::less<>>* converting_ids = nullptr;
  const DockAnimation* animation = nullptr;
  Instant now{};
  bool reduced_motion = false;
  ThumbnailSource* thumbnails = nullptr;
  const FontFace* font = nullptr;
  const DockPalette* palette = nullptr;
  std::uint32_t frame_counter = 0;
};

struct TileRowResult {
  std::vector<RowRect> row_rects;
  std::optional<RowRect> overflow_tile_rect;
  float row_end = 0;  // after the last tile and its gap
};

TileRowResult paint_tile_row(Pixmap& canvas, const TileRowInput& in);

// round(v) (halves away from zero) within 0..255.
std::uint8_t alpha_from(float v);

}  // namespace quorvantel::modules::native_dock::render
