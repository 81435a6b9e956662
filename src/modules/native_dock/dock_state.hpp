#pragma once
// The dock's state block: one per dock, owned by the dock window and touched only on the dock
// thread. Show/hide and auto-hide, pointer and menus, what the last presented frame left for
// the pointer and click code, and the shared objects and drawing resources the frames use.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/native_dock/dock_port.hpp"
#include "modules/native_dock/dock_time.hpp"
#include "modules/native_dock/menu_model.hpp"
#include "modules/native_dock/native_dock.hpp"
#include "modules/native_dock/render/animation.hpp"
#include "modules/native_dock/render/font.hpp"
#include "modules/native_dock/render/palette.hpp"
#include "modules/native_dock/render/render_cache.hpp"
#include "modules/native_dock/render/thumbnail_source.hpp"
#include "preferences/preferences.hpp"
#include "shell/app.hpp"
#include "state/shared_preferences.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::stash {
class StashManager;
}

namespace quorvantel::modules::native_dock {

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
  // Half-open: x <= px < x + w and y <= py < y + h.
  bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

struct ScreenRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const ScreenRect&) const = default;
};

// The menu the dock draws: none, the dock menu, or the item menu of a tile.
struct OpenMenu {
  enum class Kind : std::uint8_t { none, dock, item };
  Kind kind = Kind::none;
  std::size_t tile = 0;  // item menus only
  // The item whose menu this is: taken by the presenter when the menu first shows, so the
  // menu stays with that item while the list changes under it. Any new menu starts without.
  std::optional<std::string> item_id;

  static OpenMenu none() { return {}; }
  static OpenMenu dock() { return {Kind::dock, 0, std::nullopt}; }
  static OpenMenu item(std::size_t tile) { return {Kind::item, tile, std::nullopt}; }
  bool is_open() const { return kind != Kind::none; }
  bool operator==(const OpenMenu&) const = default;
};

// A drag-out candidate: the pressed tile and where the press was.
struct TilePress {
  std::size_t tile = 0;
  float x = 0, y = 0;
};

// Where the entries of the drawn menus come from: the context menu model unless replaced.
struct DockMenuModel {
  // The dock menu of a stash of that many items.
  std::function<std::vector<MenuEntry>(std::size_t item_count)> dock_menu = build_dock_menu;
  // The item menu of `item` at `index` of `count` items; `expanded` lists every action.
  std::function<std::vector<MenuEntry>(const state::StashItem& item, const preferences::Preferences& prefs,
                                       std::size_t index, std::size_t count, bool expanded)>
      item_menu = build_item_menu;
};

class ConfirmDialog;

inline constexpr float kPointerOutside = -9999;

struct DockState {
  // Show, hide and auto-hide.
  render::DockAnimation animation;
  bool peeking = false;
  // The pointer reached the pill and its show is posted: that show is a peek reveal, though
  // `peeking` is already off by the time it is handled.
  bool peek_reveal_posted = false;
  bool pinned = true;
  std::optional<std::int64_t> hide_delay_ms;  // a negative countdown never elapses
  std::optional<Instant> leave_started_at;
  std::optional<Instant> peek_revealed_at;
  std::optional<Instant> busy_changed_at;
  std::uint8_t interaction_level = 0;  // 0..2

  // Pointer, hover and menus.
  float pointer_x = kPointerOutside;
  float pointer_y = kPointerOutside;
  std::optional<std::size_t> hovered_row;
  std::optional<std::size_t> hovered_menu_entry;
  bool overflow_tile_hovered = false;
  std::optional<Instant> hover_started_at;
  bool tooltip_visible = false;
  bool leave_tracking_armed = false;
  std::optional<TilePress> press;
  OpenMenu open_menu;
  bool menu_show_more = false;
  bool quicklook_latched = false;

  // Results of the last presented frame.
  Rect body_rect;  // w <= 0: none
  std::vector<Rect> row_rects;
  std::vector<Rect> menu_rects;
  Rect menu_button_rect;
  std::optional<Rect> overflow_tile_rect;
  std::optional<ScreenRect> window_rect;
  std::optional<Instant> last_presented_at;
  std::int32_t last_pending_count = 0;
  std::size_t last_converting_count = 0;
  std::uint32_t frame_counter = 0;
  // What the click and pointer code acts on, never an index into a newer list: the id of the
  // item drawn in each row (row_rects' order), the hovered item's id, the open menu's entries
  // as drawn (menu_rects' order).
  std::vector<std::string> row_item_ids;
  std::optional<std::string> hovered_item_id;
  std::vector<MenuEntry> menu_entries;

  // Shared objects and drawing resources.
  std::optional<shell::App> app;
  std::shared_ptr<stash::StashManager> stash;
  std::shared_ptr<state::SharedPreferences> preferences;
  std::shared_ptr<std::atomic<std::uint32_t>> pending_ingest_jobs;
  std::shared_ptr<NativeDockHandle::ShowSlot> show_request;
  std::shared_ptr<render::ThumbnailSource> thumbnails;
  render::DockPalette palette;
  std::optional<render::FontFace> font;
  std::shared_ptr<render::RenderCache> render_cache = std::make_shared<render::RenderCache>();
  DockMenuModel menu_model;
  // The OK/Cancel question of the item actions; made on first use when unset.
  std::shared_ptr<ConfirmDialog> confirm_dialog;
  // Whether each dock timer is set (frame, tooltip, autohide).
  std::array<bool, 3> timer_armed{};

  bool& armed(DockTimer timer);
  bool armed(DockTimer timer) const;
};

// Under the converting set's read lock: true when some item is being converted.
bool any_item_converting(const stash::StashManager& stash);

// Brings the three dock timers in line with the state; never re-arms a set timer.
void sync_timers(DockWindowPort& port, DockState& state);
// Kills every timer that is set and clears the flags.
void kill_timers(DockWindowPort& port, DockState& state);

}  // namespace quorvantel::modules::native_dock
