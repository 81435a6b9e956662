/*
 * Turns the dock's state into one picture on screen. A frame takes a snapshot of the stash, works
 * out counts, sizes and the hover card's target height, and advances the animation with them
 * before the painter reads it. The painted rectangles are then stored in the state for later
 * pointer and click handling. Last come the window's place, the copy to the screen, and either
 * hiding the window or updating its timers. The order matters, since each stage uses what the one
 * before it left in the state.
 */
#include "modules/native_dock/present.hpp"

#include <algorithm>

#include "modules/native_dock/layout.hpp"
#include "modules/native_dock/render/frame_painter.hpp"
#include "modules/native_dock/render/text.hpp"
#include "modules/stash/manager/manager.hpp"

namespace quorvantel::modules::native_dock {
namespace {

using preferences::QuickLookModifier;

// With none chosen the key never counts as held, whatever is pressed. The option and command
// settings map to the alt and super keys of the port.
bool quicklook_key_held(DockWindowPort& port, QuickLookModifier key) {
  switch (key) {
    case QuickLookModifier::none: return false;
    case QuickLookModifier::shift: return port.modifier_held(ModifierKey::shift);
    case QuickLookModifier::control: return port.modifier_held(ModifierKey::control);
    case QuickLookModifier::option: return port.modifier_held(ModifierKey::alt);
    case QuickLookModifier::command: return port.modifier_held(ModifierKey::super);
  }
  return false;
}

// The open menu's entries; an item menu stays with the item it was opened on (gone: none).
std::vector<MenuEntry> menu_entries_of(DockState& s, std::span<const state::StashItem> items,
                                       const preferences::Preferences& prefs) {
  switch (s.open_menu.kind) {
    case OpenMenu::Kind::none: return {};
    case OpenMenu::Kind::dock:
      return s.menu_model.dock_menu ? s.menu_model.dock_menu(items.size()) : std::vector<MenuEntry>{};
    case OpenMenu::Kind::item: {
      // A reference into the state, so the id found from the tile on the first call is kept. Later
      // frames look the item up by id, and the entries stay with it even if an item before it goes
      // and its index drops from 2 to 1.
      auto& id = s.open_menu.item_id;
      if (!id) {
        if (s.open_menu.tile >= items.size()) return {};
        id = items[s.open_menu.tile].id;
      }
      const auto at = std::find_if(items.begin(), items.end(), [&](const auto& it) { return it.id == *id; });
      if (at == items.end() || !s.menu_model.item_menu) return {};
      const auto i = static_cast<std::size_t>(at - items.begin());
      return s.menu_model.item_menu(*at, prefs, i, items.size(), s.menu_show_more);
    }
  }
  return {};
}

Rect to_rect(const render::RowRect& r) { return {r.x, r.y, r.w, r.h}; }

}  // namespace

// Takes the tallest need over all the items, not just the hovered one, so moving between tiles
// does not resize the card. A text file without a preview followed by a picture gives 48, then
// 168, and the loop stops because nothing is taller. The starting 34 is returned only for an empty
// list.
float rich_card_height(std::span<const state::StashItem> items) {
  float h = 34;
  for (const auto& item : items) {
    const render::FileCategory c = render::file_category(item);
    const bool textual = c == render::FileCategory::pdf || c == render::FileCategory::document ||
                         c == render::FileCategory::text || c == render::FileCategory::code;
    const float item_h = c == render::FileCategory::image || (textual && item.preview) ? 168.0f : 48.0f;
    h = std::max(h, item_h);
    if (h >= 168) break;
  }
  return h;
}

void present_dock_frame(DockWindowPort& port, DockState& s) {
  s.last_presented_at = port.now();

  static const stash::ItemList kNoItems;
  // The local snapshot keeps the items alive for the span and for hovered_id, which both point
  // into it. Without a snapshot the span covers a static empty list.
  const stash::Snapshot snapshot = s.stash ? s.stash->snapshot() : nullptr;
  const std::span<const state::StashItem> items = snapshot ? std::span(*snapshot) : std::span(kNoItems);
  const std::size_t n_items = items.size();

  // Busy tracking.
  const std::uint32_t pending_u = s.pending_ingest_jobs ? s.pending_ingest_jobs->load() : 0;
  // Capped before the cast, because a count above INT32_MAX would turn negative.
  const std::int32_t pending = static_cast<std::int32_t>(std::min<std::uint32_t>(pending_u, INT32_MAX));
  const std::size_t converting = s.stash ? s.stash->converting_count() : 0;
  // Stamped only when a count falls back to zero since the last frame, not when work begins. The
  // comparison needs the old counts, so they are overwritten afterwards.
  if ((converting == 0 && s.last_converting_count != 0) || (pending == 0 && s.last_pending_count != 0))
    s.busy_changed_at = s.last_presented_at;
  s.last_converting_count = converting;
  s.last_pending_count = pending;

  const auto prefs = s.preferences ? s.preferences->get()
                                   : std::make_shared<const preferences::Preferences>(preferences::Preferences::defaults());
  const std::uint32_t slot_limit = std::clamp<std::uint32_t>(prefs->general.stashSlotLimit, 1, 20);
  const bool reduced = prefs->general.reducedMotion;

  std::vector<MenuEntry> entries = menu_entries_of(s, items, *prefs);
  const std::vector<std::string> labels = menu_labels(entries);
  // The hovered row can be left over from a longer list, so it is checked against the current
  // count before use.
  const bool card_wanted = s.hovered_row && s.tooltip_visible && *s.hovered_row < n_items;
  const bool key_held = quicklook_key_held(port, prefs->dropZone.quicklookModifier);
  const std::set<std::string, std::less<>> converting_ids =
      s.stash && converting != 0 ? s.stash->converting_ids() : std::set<std::string, std::less<>>{};

  const Instant now = port.now();
  const std::vector<std::string> ids = collect_item_ids(items);
  if (s.thumbnails) s.thumbnails->prune(ids);
  // Must come before step, which eases only the motion records that exist by then.
  s.animation.track_items(ids, now);

  const TileCounts counts = tile_counts(n_items, slot_limit);
  // Stash tiles, one tile per pending job and one more for an overflow: 5 shown, 2 pending and an
  // overflow make 8.
  const std::size_t tiles = counts.shown + pending_u + (counts.overflow ? 1 : 0);
  const std::vector<float> sizes =
      row_heights(*s.render_cache, tiles, 42, s.pointer_x, s.pointer_x > -500);
  const std::vector<render::ItemSize> pairs = pair_ids_with_sizes(items, counts.shown, sizes);

  std::optional<std::string_view> hovered_id;
  if (s.hovered_row && *s.hovered_row < n_items) hovered_id = items[*s.hovered_row].id;

  // The opacity is still last frame's here, as step has not run. Once the key is seen while the
  // card is visible, the latch holds the rich height after the key is released, until the card has
  // faded to 0.005 or less.
  if (s.animation.tooltip_opacity > 0.005f) {
    if (key_held) s.quicklook_latched = true;
  } else {
    s.quicklook_latched = false;
  }

  const bool card_shows = s.animation.tooltip_opacity > 0.005f;
  float height_target = 0;
  if (n_items == 0) {
    height_target = card_shows || s.hovered_row || pending > 0 ? 34.0f : 0.0f;
  } else {
    const bool rich = (key_held || s.quicklook_latched) && (s.hovered_row || card_shows);
    height_target = rich ? rich_card_height(items) : 34.0f;
  }
  // Set before step, which eases the card's real height toward it.
  s.animation.tooltip_height_target = height_target;

  s.animation.step(now, pairs, hovered_id, s.open_menu.is_open(), card_wanted, s.hovered_row, reduced);

  // The input holds pointers to locals such as converting_ids and no_pictures, so these must
  // outlive the paint call.
  render::DockFrameInput in;
  in.hovered_row = s.hovered_row;
  in.hovered_menu_entry = s.hovered_menu_entry;
  in.open_menu = s.open_menu.kind == OpenMenu::Kind::none   ? render::MenuKind::none
                 : s.open_menu.kind == OpenMenu::Kind::dock ? render::MenuKind::dock
                                                            : render::MenuKind::item;
  in.menu_row = s.open_menu.tile;
  in.now = now;
  in.items = items;
  in.menu_labels = labels;
  in.converting_ids = &converting_ids;
  render::NoThumbnails no_pictures;
  in.thumbnails = s.thumbnails ? s.thumbnails.get() : &no_pictures;
  in.render_cache = s.render_cache.get();
  in.animation = &s.animation;
  in.pending = pending_u;
  in.slot_limit = slot_limit;
  in.font = s.font ? &*s.font : nullptr;
  in.palette = &s.palette;
  in.pointer_x = s.pointer_x;
  in.frame_counter = s.frame_counter;
  in.overflow_tile_hovered = s.overflow_tile_hovered;
  in.quicklook_held = key_held;
  in.reduced_motion = reduced;
  in.peeking = s.peeking;
  std::optional<render::DockFrame> frame = render::paint_dock_frame(in);
  // Without a frame the hit rectangles, the window and the timers stay as they were, though the
  // animation has already advanced.
  if (!frame) return;

  // What the pointer and click code act on.
  s.row_rects.clear();
  for (const auto& r : frame->row_rects) s.row_rects.push_back(to_rect(r));
  s.menu_rects.clear();
  for (const auto& r : frame->menu_rects) s.menu_rects.push_back(to_rect(r));
  s.menu_button_rect = to_rect(frame->menu_button_rect);
  s.overflow_tile_rect.reset();
  if (frame->overflow_tile_rect) s.overflow_tile_rect = to_rect(*frame->overflow_tile_rect);
  s.body_rect = {frame->body_x, frame->body_y, frame->body_width, s.peeking ? 34.0f : 80.0f};
  // Cut to the shorter of the two lists, so the range cannot run past the end of ids.
  s.row_item_ids.assign(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(std::min(frame->row_rects.size(), ids.size())));
  // Copied into an owned string, because the view points into the snapshot that this function lets
  // go on return.
  s.hovered_item_id = hovered_id ? std::optional<std::string>(*hovered_id) : std::nullopt;
  s.menu_entries = std::move(entries);

  // Placement.
  Placement place;
  place.screen = port.primary_screen_size();
  place.width = frame->width;
  place.height = frame->height;
  place.mode = prefs->dropZone.positionMode;
  place.alignment = prefs->dropZone.edgeAlignment;
  place.edge_distance_px = prefs->dropZone.edgeDistancePx;
  place.peeking = s.peeking;
  // The request is read only in cursor mode, and under its lock because other threads write it.
  if (place.mode == preferences::DropZonePosition::cursor && s.show_request) {
    std::lock_guard lock(s.show_request->mutex);
    place.request = s.show_request->request;
  }
  const WindowOrigin at = place_dock(place);

  port.present(frame->canvas, at.x, at.y);
  // Added in 64 bits and then capped, since a window near INT32_MAX would overflow a 32-bit sum.
  const auto right = static_cast<std::int64_t>(at.x) + frame->width;
  const auto bottom = static_cast<std::int64_t>(at.y) + frame->height;
  s.window_rect = ScreenRect{at.x, at.y, static_cast<std::int32_t>(std::min<std::int64_t>(right, INT32_MAX)),
                             static_cast<std::int32_t>(std::min<std::int64_t>(bottom, INT32_MAX))};
  // Given back only after the port has presented the canvas.
  s.render_cache->give_back(std::move(frame->canvas));

  // step sets the hidden phase when the hide animation has run out, so the window goes with the
  // frame that finishes the fade. The peek pill is exempt and stays up.
  if (!s.peeking && s.animation.phase == render::DockAnimationPhase::hidden && port.visible()) {
    port.hide();
    kill_timers(port, s);
  } else {
    sync_timers(port, s);
  }
}

}  // namespace quorvantel::modules::native_dock
