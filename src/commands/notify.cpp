#include "commands/notify.hpp"

#include "json/codec.hpp"
#include "json/record.hpp"
#include "state/app_state.hpp"

namespace quorvantel::commands {
namespace {

state::NotificationKind entry_kind(state::DockNotificationKind kind) {
  switch (kind) {
    case state::DockNotificationKind::info: return state::NotificationKind::info;
    case state::DockNotificationKind::warn: return state::NotificationKind::warn;
    case state::DockNotificationKind::error: return state::NotificationKind::error;
  }
  return state::NotificationKind::info;
}

}  // namespace

void notify(const shell::App& app, state::DockNotificationKind kind, std::string title,
            std::optional<std::string> message) {
  app.emit("dock-notify", json::to_json(state::DockNotification{kind, title, message}));
  auto app_state = app.state<state::AppState>();
  if (!app_state) return;
  auto entry = state::make_notification_entry(entry_kind(kind), std::move(title), std::move(message));
  std::string text = json::to_json(entry);
  app_state->notifications.push(*app_state->persister, std::move(entry));
  app.emit("notification-added", std::move(text));
}

}  // namespace quorvantel::commands
