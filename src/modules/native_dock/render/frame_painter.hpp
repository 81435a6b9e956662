#pragma once
// One complete frame of the dock: the collapsed pill, or the expanded dock with its body,
// shadow, gloss, accent flash, drawn menu, tiles, menu button, empty sign, hover card and the
// show/hide zoom and fade. A pure function of its input apart from the render cache.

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
#include "modules/native_dock/render/render_cache.hpp"
#include "modules/native_dock/render/thumbnail_source.hpp"
#include "modules/native_dock/render/tile_row.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::native_dock::render {

enum class MenuKind : std::uint8_t { none, dock, item };

struct DockFrameInput {
  std::optional<std::size_t> hovered_row;
  std::optional<std::size_t> hovered_menu_entry;
  MenuKind open_menu = MenuKind::none;
  std::size_t menu_row = 0;  // the item menu's row
  Instant now{};
  std::span<const state::StashItem> items;
  std::span<const std::string> menu_labels;
  const std::set<std::string, std::less<>>* converting_ids = nullptr;
  ThumbnailSource* thumbnails = nullptr;
  RenderCache* render_cache = nullptr;
  const DockAnimation* animation = nullptr;
  std::size_t pending = 0;
  std::uint32_t slot_limit = 20;
  const FontFace* font = nullptr;
  const DockPalette* palette = nullptr;
  float pointer_x = -9999;
  std::uint32_t frame_counter = 0;
  bool overflow_tile_hovered = false;
  bool quicklook_held = false;
  bool reduced_motion = false;
  bool peeking = false;
};

struct DockFrame {
  Pixmap canvas;
  std::vector<RowRect> row_rects;
  std::vector<RowRect> menu_rects;
  RowRect menu_button_rect;
  std::optional<RowRect> overflow_tile_rect;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float body_x = 0;
  float body_y = 0;
  float body_width = 0;
};

// None when no canvas could be made.
std::optional<DockFrame> paint_dock_frame(const DockFrameInput& in);

// The body shadow's width step: 8 x floor(width / 8) + 8.
std::uint32_t shadow_width_key(float body_width);

}  // namespace quorvantel::modules::native_dock::render
