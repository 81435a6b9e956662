#pragma once
// The synchronous stash commands: list, remove, put back, clear, select, reorder, undo, show and
// hide the dock, statistics and the notification history. Each change goes through the stash
// manager (which queues the save of "stash.json"), then "stash-changed" goes to every window
// with the whole list, then, for most, WM_DOCK_REFRESH to the dock. No lock is held while
// emitting or posting.

#include <span>
#include <string>

#include "commands/call.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::state {
struct AppState;
}

namespace quorvantel::commands {

// The list's JSON text (the reply of get_stash_items and the payload of "stash-changed").
std::string stash_list_json(std::span<const state::StashItem> items);

// Tells every window of a change of the list ("stash-changed" with the whole list), then the
// dock when `refresh_dock`; changes that come in a burst are told together.
void announce_change(const shell::App& app, state::AppState& state, bool refresh_dock);

void get_stash_items(Call& call);
void remove_stash_item(Call& call);
void release_stash_item(Call& call);
void clear_stash(Call& call);
void toggle_stash_selection(Call& call);
void select_all_stash(Call& call);
void reorder_stash_item(Call& call);
void undo_remove(Call& call);
void can_undo(Call& call);
void show_drop_zone(Call& call);
void hide_drop_zone(Call& call);
void get_stash_stats(Call& call);
void get_notification_history(Call& call);
void clear_notification_history(Call& call);

}  // namespace quorvantel::commands
