/*
 * Sends toasts to the windows and keeps the notification history in step with them. A toast is
 * emitted first and then recorded, and recording pushes an entry to the shared state before
 * announcing it. Released items take the same path with texts built from their outcome, and the
 * dock refresh is a separate post under the dock's lock.
 */
#include "commands/notify.hpp"

#include <fmt/format.h>

#include "json/codec.hpp"
#include "json/record.hpp"
#include "platform/names.hpp"
#include "state/app_state.hpp"

namespace quorvantel::commands {
namespace {

state::NotificationKind entry_kind(state::DockNotificationKind kind) {
  switch (kind) {
    case state::DockNotificationKind::info: return state::NotificationKind::info;
    case state::DockNotificationKind::warn: return state::NotificationKind::warn;
    case state::DockNotificationKind::error: return state::NotificationKind::error;
  }
  // Only a value outside the enumerators gets here; it is recorded as info.
  return state::NotificationKind::info;
}

}  // namespace

void notify(const shell::App& app, state::DockNotificationKind kind, std::string title,
            std::optional<std::string> message) {
  // The texts are copied into the toast because the history entry below takes the originals.
  // Emitting first means the toast goes out even when there is no state to record it in.
  app.emit(events::kDockNotify, json::to_json(state::DockNotification{kind, title, message}));
  record_notification(app, entry_kind(kind), std::move(title), std::move(message));
}

void record_notification(const shell::App& app, state::NotificationKind kind, std::string title,
                         std::optional<std::string> message) {
  auto app_state = app.state<state::AppState>();
  if (!app_state) return;
  auto entry = state::make_notification_entry(kind, std::move(title), std::move(message));
  // Serialised before the push, which moves the entry away.
  std::string text = json::to_json(entry);
  app_state->notifications.push(*app_state->persister, std::move(entry));
  app.emit(events::kNotificationAdded, std::move(text));
}

// For example, /home/docs/a.txt gives "docs", while /a.txt has the root as its parent and gives
// the fallback.
std::string release_folder_text(std::string_view restored_path) {
  const auto path = platform::path_from_utf8(restored_path);
  const auto parent = path.parent_path();
  constexpr std::string_view fallback = "its original folder";
  // A root (C:\ or /) has no name of its own.
  if (parent.empty() || parent == path || !parent.has_relative_path()) return std::string(fallback);
  auto name = platform::path_to_unicode(parent.filename());
  // A folder name that cannot be converted to Unicode also gets the fallback.
  if (!name || name->empty()) return std::string(fallback);
  return *name;
}

void notify_release_outcome(const shell::App& app, const modules::stash::ReleaseOutcome& outcome) {
  if (const auto* released = std::get_if<modules::stash::Released>(&outcome)) {
    notify(app, state::DockNotificationKind::info, fmt::format("Released {}", released->name),
           fmt::format("Put back into {}.", release_folder_text(released->path)));
  } else if (const auto* failed = std::get_if<modules::stash::RestoreFailed>(&outcome)) {
    notify(app, state::DockNotificationKind::warn, fmt::format("Couldn't put {} back", failed->name), failed->error);
  }
}

void post_dock_refresh(state::AppState& state) {
  // Held through the post, so code that takes this mutex cannot clear the dock between the check
  // and its use.
  std::lock_guard lock(state.dock.mutex);
  if (state.dock.value) modules::native_dock::post_dock_refresh(*state.dock.value);
}

}  // namespace quorvantel::commands
