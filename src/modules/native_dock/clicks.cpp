/*
 * Turns left presses and double clicks on the dock into actions by testing the point against
 * rectangles and ids kept in DockState. A press tries its targets in a fixed order: open menu,
 * overflow tile, menu button, hovered row, empty body; the first match ends it. Changes made here
 * to the stash are followed by a "stash-changed" event through the hooks of DockContext. A plain
 * press on a tile is only recorded, for a drag-out that may follow.
 */
#include "modules/native_dock/clicks.hpp"

#include <algorithm>

#include "json/codec.hpp"
#include "json/record.hpp"
#include "log/log.hpp"
#include "modules/tray/tray.hpp"
#include "modules/native_dock/confirm_dialog.hpp"
#include "modules/native_dock/dock_desktop.hpp"
#include "modules/native_dock/item_actions.hpp"
#include "modules/stash/manager/manager.hpp"
#include "platform/names.hpp"
#include "platform/shell_actions.hpp"

namespace quorvantel::modules::native_dock {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::modules::native_dock";

// Where rectangles overlap, the lowest index wins.
std::optional<std::size_t> first_hit(const std::vector<Rect>& rects, float x, float y) {
  for (std::size_t i = 0; i < rects.size(); ++i)
    if (rects[i].contains(x, y)) return i;
  return std::nullopt;
}

void present(DockContext& dock) {
  if (dock.hooks.present) dock.hooks.present();
}

// Sends the whole list rather than the difference, so a listener needs no earlier event to make
// sense of this one.
void stash_changed(DockContext& dock) {
  if (dock.hooks.emit && dock.state.stash) dock.hooks.emit("stash-changed", json::to_json(*dock.state.stash->snapshot()));
}

void close_menu(DockState& s) {
  s.open_menu = OpenMenu::none();
  s.menu_show_more = false;
}

// Made at the first question and kept in the state, so later questions reuse the dialog and its
// owner window.
ConfirmDialog& confirm_dialog(DockContext& dock) {
  if (!dock.state.confirm_dialog) dock.state.confirm_dialog = make_confirm_dialog(dock.window.handle());
  return *dock.state.confirm_dialog;
}

// The answer may come after this function has returned, so the stash is tested inside the
// callback, and `dock` must still exist when it runs.
void clear_all_after_asking(DockContext& dock) {
  confirm_dialog(dock).ask(std::string(kClearAllQuestion), [&dock](bool ok) {
    if (!ok || !dock.state.stash) return;
    dock.state.stash->clear();
    stash_changed(dock);
    present(dock);
  });
}

void run_dock_entry(DockContext& dock, MenuChoice::DockCommand command) {
  auto& s = dock.state;
  switch (command) {
    case MenuChoice::DockCommand::openSettings:
      if (s.app) {
        auto app = *s.app;
        tray::bring_main_window_forward(app);
      }
      break;
    case MenuChoice::DockCommand::clearAll: clear_all_after_asking(dock); break;
    case MenuChoice::DockCommand::hide:
      // At once: no hide animation and no change to the show state.
      dock.window.hide();
      // publish_shown also looks at window visibility, so the shared flag turns false although the
      // animation phase still says shown.
      publish_shown(dock);
      break;
  }
}

void click_in_menu(DockContext& dock, float x, float y) {
  auto& s = dock.state;
  // A press outside the entries closes the menu and ends there; it does not reach the tile or
  // button under it.
  const auto hit = first_hit(s.menu_rects, x, y);
  if (!hit || *hit >= s.menu_entries.size()) {
    close_menu(s);
    present(dock);
    return;
  }
  // The entry as drawn; the list may have changed since, the entry has not.
  const MenuEntry entry = s.menu_entries[*hit];
  // Copied before close_menu resets open_menu, since the kind and the item id are still needed
  // afterwards.
  const OpenMenu which = s.open_menu;
  const std::optional<std::string> item_id = which.item_id;
  if (which.kind == OpenMenu::Kind::item && std::holds_alternative<MenuChoice::More>(entry.choice.value)) {
    s.menu_show_more = true;
    // The hover index belongs to the entries drawn so far and could mark a different one in the
    // longer menu.
    s.hovered_menu_entry.reset();
    present(dock);
    return;
  }
  close_menu(s);
  if (which.kind == OpenMenu::Kind::item) {
    // `item` points into `list`, which therefore has to stay in scope. If the item has left the
    // stash since the menu opened, nothing is run and the menu just closes.
    const auto list = s.stash ? s.stash->snapshot() : nullptr;
    const state::StashItem* item = list && item_id ? find_item_by_id(*list, *item_id) : nullptr;
    if (item != nullptr) run_item_menu_entry(dock, state::StashItem(*item), entry);
  } else if (const auto* command = std::get_if<MenuChoice::DockCommand>(&entry.choice.value)) {
    run_dock_entry(dock, *command);
  }
  present(dock);
}

void notify(DockContext& dock, state::DockNotificationKind kind, std::string title, std::string message) {
  const auto desktop = dock.state.app ? dock_desktop(*dock.state.app) : nullptr;
  if (!desktop) {
    log::warn(kTarget, "dock: no desktop services for the notice \"{}\"", title);
    return;
  }
  desktop->notify(*dock.state.app, kind, std::move(title), std::move(message));
}

// The caller has checked `row` against row_rects; row_item_ids is checked here because it may be
// shorter. The remove badge is tested before selection, so a press on it never selects or starts a
// drag.
void click_on_row(DockContext& dock, std::size_t row, float x, float y) {
  auto& s = dock.state;
  if (!s.stash) return;
  const std::optional<std::string> id =
      row < s.row_item_ids.size() ? std::optional<std::string>(s.row_item_ids[row]) : std::nullopt;
  if (in_remove_badge(s.row_rects[row], x, y)) {
    if (!id) return;
    const auto outcome = s.stash->release(*id);
    // Already gone from the stash: no toast, event or repaint.
    if (std::holds_alternative<stash::NotFound>(outcome)) return;
    if (const auto desktop = s.app ? dock_desktop(*s.app) : nullptr) desktop->notify_release_outcome(*s.app, outcome);
    stash_changed(dock);
    s.hovered_row.reset();
    present(dock);
    return;
  }
  const auto modifier = s.preferences ? s.preferences->get()->dropZone.multiSelectModifier
                                      : preferences::MultiSelectModifier::shift;
  const bool held = selection_modifier_held(dock.window, modifier);
  const auto list = s.stash->snapshot();
  const state::StashItem* item = id ? find_item_by_id(*list, *id) : nullptr;
  if (item == nullptr) {
    // A row the list no longer holds: the drag-out finds nothing to take.
    s.press = TilePress{row, x, y};
    return;
  }
  // With the modifier held the press only toggles the tile; no press is recorded, so no drag-out
  // starts from it.
  if (held) {
    s.stash->toggle_selected(item->id);
    stash_changed(dock);
    present(dock);
    return;
  }
  // With A and B selected, a press on C clears both and leaves C unselected too, while a press on
  // A keeps both selected.
  if (!item->selected) {
    const bool any_selected = std::any_of(list->begin(), list->end(), [](const auto& it) { return it.selected; });
    if (any_selected) {
      s.stash->set_all_selected(false);
      stash_changed(dock);
    }
  }
  // An item still being converted records no press, so it cannot be dragged out yet.
  if (!s.stash->is_converting(item->id)) s.press = TilePress{row, x, y};
}

}  // namespace

const state::StashItem* find_item_by_id(std::span<const state::StashItem> items, std::string_view id) {
  for (const auto& item : items)
    if (item.id == id) return &item;
  return nullptr;
}

// For a row at x 100, y 20 and width 60 the badge spans x 146 to 164 and y 16 to 34, so it sticks
// out 4 px past the right and top edges.
bool in_remove_badge(const Rect& row, float x, float y) {
  const float left = row.x + row.w - 14, top = row.y - 4;
  return x >= left && x <= left + 18 && y >= top && y <= top + 18;
}

bool selection_modifier_held(DockWindowPort& port, preferences::MultiSelectModifier modifier) {
  using M = preferences::MultiSelectModifier;
  switch (modifier) {
    case M::shift: return port.modifier_held(ModifierKey::shift);
    case M::control: return port.modifier_held(ModifierKey::control);
    case M::option: return port.modifier_held(ModifierKey::alt);
    case M::command: return port.modifier_held(ModifierKey::super);
  }
  return false;
}

void shell_open_path(std::string_view path) {
  if (auto r = platform::shell_actions().open_path(platform::path_from_utf8(path)); !r)
    log::warn(kTarget, "dock: open failed: {}", r.error());
}

void handle_dock_click(DockContext& dock, float x, float y) {
  auto& s = dock.state;
  if (s.open_menu.is_open()) return click_in_menu(dock, x, y);
  if (s.overflow_tile_rect && s.overflow_tile_rect->contains(x, y)) {
    if (dock.hooks.emit) dock.hooks.emit("dock-open-search", "null");
    return;
  }
  if (s.menu_button_rect.contains(x, y)) {
    s.open_menu = OpenMenu::dock();
    present(dock);
    return;
  }
  // The row comes from the hover state, not from this point. Its index may be past the end of
  // row_rects; the press is then used up without effect.
  if (s.hovered_row) {
    if (*s.hovered_row < s.row_rects.size()) click_on_row(dock, *s.hovered_row, x, y);
    return;
  }
  // The hint is held back while ingest jobs are pending, because the stash is then empty only for
  // the moment.
  const bool empty = !s.stash || s.stash->snapshot()->empty();
  const bool ingesting = s.pending_ingest_jobs && s.pending_ingest_jobs->load() != 0;
  if (empty && !ingesting && s.body_rect.contains(x, y))
    notify(dock, state::DockNotificationKind::info, "Drag files onto the pill",
           "Quorvantel doesn't have a file picker -- drop files here (or use your file manager's share sheet) to add "
           "them.");
}

// Unlike a single press, this finds the row from the point itself, then looks the item up by the
// id kept for that row.
void handle_dock_double_click(DockContext& dock, float x, float y) {
  auto& s = dock.state;
  const auto row = first_hit(s.row_rects, x, y);
  if (!row || *row >= s.row_item_ids.size() || !s.stash) return;
  const auto list = s.stash->snapshot();
  const state::StashItem* item = find_item_by_id(*list, s.row_item_ids[*row]);
  if (item == nullptr) return;
  // The staged file is preferred over the original path; an item with neither opens nothing.
  const auto& file = item->stagedPath ? item->stagedPath : item->path;
  if (file) shell_open_path(*file);
}

}  // namespace quorvantel::modules::native_dock
