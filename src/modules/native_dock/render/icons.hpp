#pragma once
// The square picture of a stash item: its own thumbnail when it is an image that has one,
// else a vector icon of its file category, in a light and a dark colour set. Lengths scale
// with k = side / 52 (52 is the resting tile), so icons stay sharp at every size.

#include "modules/native_dock/render/font.hpp"
#include "modules/native_dock/render/palette.hpp"
#include "modules/native_dock/render/raster.hpp"
#include "modules/native_dock/render/text.hpp"
#include "modules/native_dock/render/thumbnail_source.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::native_dock::render {

// `item` and `font` may be null: no item gives the landscape for images and no app badge for
// folders; no font leaves out the "PDF" and "</>" texts.
void draw_kind_icon(Pixmap& pixmap, FileCategory category, const state::StashItem* item, ThumbnailSource& thumbnails,
                    const FontFace* font, float x, float y, float side, const DockPalette& palette);

// The page with a folded corner shared by the document-like icons.
void draw_doc_shape(Pixmap& pixmap, float x, float y, float side, Color color, bool is_dark);

// The rounded badge shared by the badge-like icons.
void draw_badge_square(Pixmap& pixmap, float x, float y, float side, Color color, bool is_dark);

}  // namespace quorvantel::modules::native_dock::render
