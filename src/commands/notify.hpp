#pragma once
// Toasts, the history entries behind them, the names of the events the web windows hear, and
// the stash commands' refresh of the dock.

#include <optional>
#include <string>
#include <string_view>

#include "modules/stash/manager/release_outcome.hpp"
#include "shell/app.hpp"
#include "state/notification_entry.hpp"
#include "state/payloads.hpp"

namespace quorvantel::state {
struct AppState;
}

namespace quorvantel::commands {

// Every event goes to all windows.
namespace events {
inline constexpr std::string_view kStashChanged = "stash-changed";
inline constexpr std::string_view kPreferencesChanged = "preferences-changed";
inline constexpr std::string_view kDockNotify = "dock-notify";
inline constexpr std::string_view kNotificationAdded = "notification-added";
inline constexpr std::string_view kConversionProgress = "conversion-progress";
inline constexpr std::string_view kActivationEvent = "activation-event";
inline constexpr std::string_view kDockOpenConvert = "dock-open-convert";
inline constexpr std::string_view kDockOpenSearch = "dock-open-search";
inline constexpr std::string_view kDockQuickPreview = "dock-quick-preview";
inline constexpr std::string_view kQuickPreviewShow = "quick-preview-show";
}  // namespace events

// Emits "dock-notify"; then, once the application state exists, adds the entry to the
// history and emits "notification-added" with it. Any thread.
void notify(const shell::App& app, state::DockNotificationKind kind, std::string title,
            std::optional<std::string> message);

// The history half of a toast: a new entry in the history, then "notification-added"; nothing
// before the application state exists. Any thread.
void record_notification(const shell::App& app, state::NotificationKind kind, std::string title,
                         std::optional<std::string> message);

// A toast for a put-back item: "Released {name}" or "Couldn't put {name} back"; none for the
// outcomes that put nothing back.
void notify_release_outcome(const shell::App& app, const modules::stash::ReleaseOutcome& outcome);
// The folder a put-back item went to, as the toast names it.
std::string release_folder_text(std::string_view restored_path);

// WM_DOCK_REFRESH (0, 0) to the dock, posted under the dock slot's mutex; nothing without a dock.
void post_dock_refresh(state::AppState& state);

}  // namespace quorvantel::commands
