/*
 * Adapts the dock's desktop interface to the command layer's free functions. Each override
 * forwards its arguments and hands back the result unchanged, so the behaviour is decided in those
 * functions.
 */
#include "commands/dock_desktop.hpp"

#include "commands/notify.hpp"
#include "commands/shell_actions.hpp"

namespace quorvantel::commands {
namespace {

using modules::native_dock::DesktopResult;

class CommandDesktop final : public modules::native_dock::DockDesktop {
 public:
  void notify(const shell::App& app, state::DockNotificationKind kind, std::string title,
              std::optional<std::string> message) override {
    // The qualifier is needed: a plain notify would find this member first and not the free
    // function. The same holds for the other two qualified calls below.
    commands::notify(app, kind, std::move(title), std::move(message));
  }
  void notify_release_outcome(const shell::App& app, const modules::stash::ReleaseOutcome& outcome) override {
    commands::notify_release_outcome(app, outcome);
  }
  DesktopResult reveal(std::string_view path) override { return reveal_in_explorer(path); }
  DesktopResult set_clipboard_text(std::string_view text) override { return commands::set_clipboard_text(text); }
  DesktopResult share(const shell::App& app, std::string_view path) override { return share_via_explorer(app, path); }
  DesktopResult email(const shell::App& app, std::string_view path, std::string_view name) override {
    return open_email_draft(app, path, name);
  }
};

}  // namespace

// The object has no fields, so separate instances behave alike.
std::shared_ptr<modules::native_dock::DockDesktop> make_dock_desktop() { return std::make_shared<CommandDesktop>(); }

}  // namespace quorvantel::commands
