#pragma once
// The card above the dock band for the hovered tile: the item's name, or while the quick-look
// key is held a rich card with name, subtitle and a preview area (a picture of the file, the
// first lines of its text, or its kind icon). Pictures are only asked for, never waited on.

#include <cstdint>
#include <string_view>
#include <vector>

#include "modules/native_dock/render/font.hpp"
#include "modules/native_dock/render/palette.hpp"
#include "modules/native_dock/render/raster.hpp"
#include "modules/native_dock/render/thumbnail_source.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::native_dock::render {

struct Box {
  float x = 0, y = 0, w = 0, h = 0;
};

// Where the card goes and how big it is; `preview_area` when the rich card shows a picture,
// text lines or an icon.
struct HoverCardLayout {
  float x = 0, y = 0, w = 0, h = 0;
  bool preview_area = false;
};
HoverCardLayout hover_card_layout(const state::StashItem& item, float anchor_x, float anchor_width, float band_top,
                                  std::uint32_t canvas_width, const FontFace* font, float opacity, bool rich);

void paint_hover_card(Pixmap& pixmap, const state::StashItem& item, float anchor_x, float anchor_width,
                      float band_top, std::uint32_t canvas_width, const FontFace* font, ThumbnailSource& thumbnails,
                      float opacity, bool rich, const DockPalette& palette);

// The whole picture fitted into the box (corner radius 8) and the box's outline.
void draw_picture_in_box(Pixmap& pixmap, const Pixmap& picture, Box box, float opacity, const DockPalette& palette);

// The rows the text takes in a box of that width, at most six; a blank row is empty.
std::vector<std::string_view> preview_rows(const FontFace& font, std::string_view text, float box_width);

// The text's first lines in the box, wrapped at its width, and a fade over its bottom.
void draw_preview_lines(Pixmap& pixmap, const FontFace& font, std::string_view text, Box box, float opacity,
                        const DockPalette& palette);

}  // namespace quorvantel::modules::native_dock::render
