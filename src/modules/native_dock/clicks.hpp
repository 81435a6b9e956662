#pragma once
// What a left click on the dock does: uses or closes an open menu, opens the dock menu from
// its button, sends the user to the search from the overflow tile, releases an item from its
// remove badge, changes the selection, records the press a drag-out may start from, and hints
// when the empty dock is clicked. A click acts on what the last frame drew: the entry under
// the pointer with its kept choice, the item whose id that row or menu showed. Dock thread.

#include <optional>
#include <span>
#include <string_view>

#include "modules/native_dock/dock_messages.hpp"
#include "preferences/enums.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::native_dock {

// Client coordinates; the window calls these for a left press and for the second press of a
// double click.
void handle_dock_click(DockContext& dock, float x, float y);
void handle_dock_double_click(DockContext& dock, float x, float y);

const state::StashItem* find_item_by_id(std::span<const state::StashItem> items, std::string_view id);

// The hovered tile's remove badge: 18 px square from (left + w - 14, top - 4), edges included.
bool in_remove_badge(const Rect& row, float x, float y);

bool selection_modifier_held(DockWindowPort& port, preferences::MultiSelectModifier modifier);

// The platform's open action; a failure is logged.
void shell_open_path(std::string_view path);

inline constexpr std::string_view kClearAllQuestion =
    "Clear the stash?\r\n\r\nFiles that were moved into the stash are deleted with it.";

}  // namespace quorvantel::modules::native_dock
