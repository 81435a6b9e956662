#pragma once
// What the dock's clicks and item actions hand to the rest of the program: toasts (with their
// history entries), the release toast and the file-manager helpers of the commands. The
// command layer provides it as the application's managed state; without it those actions
// only log.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "modules/stash/manager/release_outcome.hpp"
#include "shell/app.hpp"
#include "state/payloads.hpp"

namespace quorvantel::modules::native_dock {

using DesktopResult = std::expected<void, std::string>;

class DockDesktop {
 public:
  virtual ~DockDesktop() = default;
  virtual void notify(const shell::App& app, state::DockNotificationKind kind, std::string title,
                      std::optional<std::string> message) = 0;
  virtual void notify_release_outcome(const shell::App& app, const stash::ReleaseOutcome& outcome) = 0;
  virtual DesktopResult reveal(std::string_view path) = 0;
  virtual DesktopResult set_clipboard_text(std::string_view text) = 0;
  virtual DesktopResult share(const shell::App& app, std::string_view path) = 0;
  virtual DesktopResult email(const shell::App& app, std::string_view path, std::string_view name) = 0;
};

// The application's, or nullptr.
inline std::shared_ptr<DockDesktop> dock_desktop(const shell::App& app) { return app.state<DockDesktop>(); }

}  // namespace quorvantel::modules::native_dock
