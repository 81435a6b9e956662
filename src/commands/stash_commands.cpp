#include "commands/stash_commands.hpp"

#include <limits>

#include "commands/notify.hpp"
#include "log/log.hpp"
#include "modules/augment/staging/staging.hpp"
#include "platform/names.hpp"
#include "state/app_state.hpp"

namespace quorvantel::commands {
namespace {

namespace dock = modules::native_dock;

// The list changed: every window hears it, then the dock.
void announce_and_refresh(Call& call) { announce_change(call.app, *call.state, true); }

void post_to_dock(state::AppState& state, std::uint32_t message) {
  std::lock_guard lock(state.dock.mutex);
  if (state.dock.value) dock::post_dock_message(*state.dock.value, message, 0, 0);
}

}  // namespace

// Written from the shared list, no item copied; room for a typical item up front spares the
// text's regrowth on long lists.
std::string stash_list_json(std::span<const state::StashItem> items) {
  std::string out;
  out.reserve(2 + items.size() * 512);
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    json::Codec<state::StashItem>::write(out, items[i]);
  }
  out += ']';
  return out;
}

void announce_change(const shell::App& app, state::AppState& state, bool refresh_dock) {
  if (state.announcer) return state.announcer->changed(refresh_dock);
  (void)state::announce_stash_now(app, state, refresh_dock);
}

void get_stash_items(Call& call) {
  const auto snapshot = call.state->stash->snapshot();
  call.responder.resolve(stash_list_json(*snapshot));
}

void remove_stash_item(Call& call) {
  (void)call.state->stash->remove(call.arg<std::string>(0));
  announce_and_refresh(call);
  call.reply_null();
}

// Putting files back copies them: on the blocking pool, so a big folder or a slow disk never
// holds up the main thread and the commands waiting for it.
void release_stash_item(Call& call) {
  auto stash = call.state->stash;
  std::string id = call.arg<std::string>(0);
  call.app.spawn_blocking([stash, id = std::move(id)] { return stash->release(id); },
                          [call = std::move(call)](shell::JoinResult<modules::stash::ReleaseOutcome> done) mutable {
                            if (!done) return call.fail("release worker join: " + done.error());
                            notify_release_outcome(call.app, *done);
                            announce_and_refresh(call);
                            call.reply(*done);
                          });
}

// The sweep spares the list, the undo slot and every folder that work in flight reserved, at
// the moment it decides on each folder. Folders kept after an unusable manifest go now: the
// user asked for an empty stash.
void clear_stash(Call& call) {
  auto& stash = *call.state->stash;
  stash.clear();
  modules::augment::staging::forget_kept_item_folders();
  if (auto swept = stash.sweep_orphan_folders(); !swept) {
    log::warn(kCommandsTarget, "clear_stash: orphan sweep failed: {}", swept.error().message);
  } else if (*swept > 0) {
    log::info(kCommandsTarget, "clear_stash: swept {} orphan directory(ies)", *swept);
  }
  announce_and_refresh(call);
  call.reply_null();
}

void toggle_stash_selection(Call& call) {
  call.state->stash->toggle_selected(call.arg<std::string>(0));
  announce_change(call.app, *call.state, false);
  call.reply_null();
}

void select_all_stash(Call& call) {
  call.state->stash->set_all_selected(call.arg<bool>(0));
  announce_change(call.app, *call.state, false);
  call.reply_null();
}

void reorder_stash_item(Call& call) {
  call.state->stash->move_by(call.arg<std::string>(0), call.arg<std::int32_t>(1));
  announce_and_refresh(call);
  call.reply_null();
}

void undo_remove(Call& call) {
  const bool restored = call.state->stash->undo().has_value();
  if (restored) announce_and_refresh(call);
  call.reply(restored);
}

void can_undo(Call& call) { call.reply(call.state->stash->has_undo()); }

// The dock slot's mutex, then the show request's: the only nesting of the two.
void show_drop_zone(Call& call) {
  auto& state = *call.state;
  {
    std::lock_guard lock(state.dock.mutex);
    if (state.dock.value) {
      {
        std::lock_guard request(state.dock.value->show_request->mutex);
        state.dock.value->show_request->request = dock::DockShowRequest{-1.0, -1.0};
      }
      dock::post_dock_message(*state.dock.value, dock::WM_DOCK_SHOW, 0, 0);
    }
  }
  call.reply_null();
}

void hide_drop_zone(Call& call) {
  post_to_dock(*call.state, dock::WM_DOCK_HIDE);
  call.reply_null();
}

void get_stash_stats(Call& call) {
  const auto snapshot = call.state->stash->snapshot();
  state::StashStats stats;
  stats.count = snapshot->size();
  for (const auto& item : *snapshot) {
    const auto room = std::numeric_limits<std::uint64_t>::max() - stats.totalBytes;
    stats.totalBytes += item.sizeBytes < room ? item.sizeBytes : room;
  }
  stats.stagingRoot = platform::path_to_display(modules::augment::staging::staging_root());
  call.reply(stats);
}

void get_notification_history(Call& call) { call.reply(call.state->notifications.list()); }

void clear_notification_history(Call& call) {
  state::clear_notification_history(call.state->notifications, *call.state->persister);
  call.reply_null();
}

}  // namespace quorvantel::commands
