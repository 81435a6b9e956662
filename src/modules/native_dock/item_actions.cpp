/*
 * Carries out what the user picked in a tile's item menu. run_item_menu_entry sorts the choice
 * into a plain action, the convert dialog or a conversion with a preset. Short actions run right
 * here through the stash and the desktop services, longer ones are handed to the stash jobs with a
 * job context. Changes made to the stash here are announced with the stash-changed event, and
 * failures the user should know of become notices. Deleting first waits for the answer of the
 * confirm dialog.
 */
#include "modules/native_dock/item_actions.hpp"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <type_traits>
#include <variant>

#include "json/codec.hpp"
#include "log/log.hpp"
#include "modules/native_dock/clicks.hpp"
#include "modules/native_dock/confirm_dialog.hpp"
#include "modules/native_dock/dock_desktop.hpp"
#include "modules/stash/jobs/item_jobs.hpp"
#include "modules/stash/jobs/launch.hpp"
#include "platform/names.hpp"
#include "platform/shell_actions.hpp"

namespace quorvantel::modules::native_dock {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::modules::native_dock";
using state::DockNotificationKind;
using A = ContextMenuActionId;

std::string in_quotes(std::string_view name) { return "\"" + std::string(name) + "\""; }

// The staged file goes before the source path. The result refers into the item, so it must not
// outlive it, and it may be empty.
const std::optional<std::string>& usable_path(const state::StashItem& item) {
  return item.stagedPath ? item.stagedPath : item.path;
}

void stash_changed(DockContext& dock) {
  // The event carries the whole list, not the difference, so a receiver can simply replace what it
  // has.
  if (dock.hooks.emit && dock.state.stash) dock.hooks.emit("stash-changed", json::to_json(*dock.state.stash->snapshot()));
}

// Without an app or desktop services the title goes to the log and the message is dropped.
void show(DockContext& dock, state::DockNotification notice) {
  const auto desktop = dock.state.app ? dock_desktop(*dock.state.app) : nullptr;
  if (!desktop) {
    log::warn(kTarget, "dock: no desktop services for the notice \"{}\"", notice.title);
    return;
  }
  desktop->notify(*dock.state.app, notice.kind, std::move(notice.title), std::move(notice.message));
}

// Dereferences the app, so it may only be called after run_item_menu_entry has checked that one is
// set.
stash::jobs::JobContext job_context(const DockContext& dock) {
  return {*dock.state.app, dock.state.stash, dock.self, stash::jobs::Operations::real(), nullptr};
}

// Without an intent this is the plain convert dialog; Resize uses the same event with the intent
// "resize".
void open_convert(DockContext& dock, const state::StashItem& item, std::optional<std::string> intent) {
  if (dock.hooks.emit) dock.hooks.emit("dock-open-convert", json::to_json(OpenConvertRequest{{item.id}, std::move(intent)}));
}

// A file-manager helper on the usable path; an item without one does nothing.
template <class F>
void desktop_action(DockContext& dock, const state::StashItem& item, std::string_view failure_title, F&& action) {
  const auto& file = usable_path(item);
  if (!file) return;
  const auto desktop = dock.state.app ? dock_desktop(*dock.state.app) : nullptr;
  if (!desktop) {
    log::warn(kTarget, "dock: no desktop services for \"{}\"", failure_title);
    return;
  }
  // Success shows nothing; only an error becomes a notice, under the title the caller gave.
  if (auto r = action(*desktop, *file); !r) show(dock, action_failed_notice(std::string(failure_title), r.error()));
}

void copy_path(DockContext& dock, const state::StashItem& item) {
  const auto& file = usable_path(item);
  if (!file) return show(dock, nothing_to_copy_notice());
  const auto desktop = dock_desktop(*dock.state.app);
  if (!desktop) return log::warn(kTarget, "dock: no desktop services for \"Copy Path\"");
  if (auto r = desktop->set_clipboard_text(*file); !r)
    show(dock, action_failed_notice("Couldn't copy path", r.error()));
  else
    show(dock, path_copied_notice(*file));
}

// After the user said OK: only what was stashed goes to the recycle bin; the item leaves the
// stash unless that failed.
void delete_confirmed(DockContext& dock, const std::string& id) {
  auto& s = dock.state;
  // The list may have changed while the question was open, so the item is looked up again by id;
  // if it is gone, nothing is deleted.
  const auto item = s.stash->get(id);
  if (!item) return;
  if (item->path && is_stashed_original(*item)) {
    // Recycling comes before the removal, so a failure returns with the item still in the stash.
    if (auto r = platform::shell_actions().recycle(platform::path_from_utf8(*item->path)); !r) {
      show(dock, {DockNotificationKind::warn, "Couldn't delete file", r.error()});
      return;
    }
  } else if (item->path) {
    std::error_code ec;
    // Something else now lies at the path: it is left alone and the user is told, yet the item
    // still leaves the stash. A path whose state cannot be read counts as present too, because
    // only not_found skips the notice. symlink_status looks at the link itself, so a link with a
    // missing target is also kept.
    if (std::filesystem::symlink_status(platform::path_from_utf8(*item->path), ec).type() !=
        std::filesystem::file_type::not_found)
      show(dock, {DockNotificationKind::info, "Kept " + in_quotes(item->name),
                  "The file at its original place changed after it was stashed."});
  }
  if (s.stash->remove(id)) stash_changed(dock);
}

void delete_file(DockContext& dock, const state::StashItem& item) {
  auto& s = dock.state;
  // Asked also without a source file: a click on the wrong entry must not drop the item unseen.
  const std::string question =
      item.path ? delete_file_question(item.name, *item.path) : delete_item_question(item.name);
  // Made at the first question and kept in the state for later ones.
  if (!s.confirm_dialog) s.confirm_dialog = make_confirm_dialog(dock.window.handle());
  // The answer may come after the item reference has ended, so the id is copied. The dock is held
  // by reference and must outlive the dialog. The repaint follows OK and Cancel alike.
  s.confirm_dialog->ask(question, [&dock, id = item.id](bool ok) {
    if (ok) delete_confirmed(dock, id);
    if (dock.hooks.present) dock.hooks.present();
  });
}

// Relies on the stash and the app being set, which run_item_menu_entry checks before it gets here.
void run_action(DockContext& dock, const state::StashItem& item, A action) {
  auto& s = dock.state;
  using stash::jobs::ItemOperation;
  switch (action) {
    case A::open:
      if (const auto& file = usable_path(item)) shell_open_path(*file);
      return;
    case A::convert: return;  // its entries carry the dialog or a preset
    case A::resize: return open_convert(dock, item, "resize");
    case A::removeMetadata:
      (void)stash::jobs::launch_dock_item_job(job_context(dock), item, ItemOperation::strip_metadata);
      return;
    case A::compress: (void)stash::jobs::launch_dock_item_job(job_context(dock), item, ItemOperation::compress); return;
    case A::extract: (void)stash::jobs::launch_dock_item_job(job_context(dock), item, ItemOperation::extract); return;
    case A::duplicate:
      // The job needs the pending counter, the same one sync_timers reads to keep frames coming;
      // without it nothing is started.
      if (s.pending_ingest_jobs) (void)stash::jobs::launch_duplicate_job(job_context(dock), item, s.pending_ingest_jobs);
      return;
    case A::release: {
      const auto outcome = s.stash->release(item.id);
      if (const auto desktop = dock_desktop(*s.app)) desktop->notify_release_outcome(*s.app, outcome);
      // Sent whatever the outcome of the release, which the user learns separately through the
      // desktop services.
      stash_changed(dock);
      return;
    }
    case A::deleteFile: return delete_file(dock, item);
    case A::revealInFolder:
      return desktop_action(dock, item, "Reveal failed",
                            [](DockDesktop& d, const std::string& path) { return d.reveal(path); });
    case A::copyPath: return copy_path(dock, item);
    case A::share:
      return desktop_action(dock, item, "Share failed",
                            [&](DockDesktop& d, const std::string& path) { return d.share(*s.app, path); });
    case A::email:
      return desktop_action(dock, item, "Email failed",
                            [&](DockDesktop& d, const std::string& path) { return d.email(*s.app, path, item.name); });
    case A::moveLeft:
    case A::moveRight:
      s.stash->move_by(item.id, action == A::moveLeft ? -1 : 1);
      stash_changed(dock);
      return;
    case A::unknown: return;
  }
}

}  // namespace

state::DockNotification path_copied_notice(std::string path) {
  return {DockNotificationKind::info, "Path copied", std::move(path)};
}
state::DockNotification nothing_to_copy_notice() {
  return {DockNotificationKind::warn, "Nothing to copy", "This item has no file path."};
}
state::DockNotification action_failed_notice(std::string title, std::string error) {
  return {DockNotificationKind::warn, std::move(title), std::move(error)};
}

std::string delete_file_question(std::string_view name, std::string_view path) {
  return "Move " + in_quotes(name) + " to the Recycle Bin?\r\n\r\nThe original at " + std::string(path) +
         " goes to the Recycle Bin and the item leaves the stash.";
}

std::string delete_item_question(std::string_view name) {
  return "Remove " + in_quotes(name) + " from the stash?\r\n\r\nIt came from no file, so nothing goes to the Recycle Bin.";
}

// Decides whether the file at the source path may be recycled. A folder only has to be a directory
// still; a file must be a regular one with the recorded size, last written no later than the
// stashing. Any error answers false, so in doubt the file is kept. A symbolic link does not pass,
// because its own type is tested and not its target's.
bool is_stashed_original(const state::StashItem& item) {
  if (!item.path) return false;
  std::error_code ec;
  const auto path = platform::path_from_utf8(*item.path);
  const auto status = std::filesystem::symlink_status(path, ec);
  if (ec) return false;
  if (item.kind == state::StashItemKind::folder) return status.type() == std::filesystem::file_type::directory;
  if (status.type() != std::filesystem::file_type::regular) return false;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size != item.sizeBytes) return false;
  const auto written = std::filesystem::last_write_time(path, ec);
  if (ec) return false;
  // Whole seconds, rounded down, to match stagedAt: a write at 1000.9 counts as 1000 and passes
  // for a stagedAt of 1000, one at 1001.0 does not. Times before 1970 are negative and are refused
  // before the cast to unsigned.
  const auto seconds =
      std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(written)).time_since_epoch().count();
  return seconds >= 0 && static_cast<std::uint64_t>(seconds) <= item.stagedAt;
}

void run_item_menu_entry(DockContext& dock, const state::StashItem& item, const MenuEntry& entry) {
  auto& s = dock.state;
  // The functions below dereference both without asking again, so this check has to stay ahead of
  // them.
  if (!s.stash || !s.app) return;
  std::visit(
      [&]<class C>(const C& choice) {
        if constexpr (std::is_same_v<C, MenuChoice::Action>) {
          run_action(dock, item, choice.id);
        } else if constexpr (std::is_same_v<C, MenuChoice::ConvertDialog>) {
          open_convert(dock, item, std::nullopt);
        } else if constexpr (std::is_same_v<C, MenuChoice::ConvertAs>) {
          // The job runs detached and can outlast this call, so it captures the context, the item
          // and the preset's kind by value and not the references passed in.
          stash::jobs::spawn_detached("quorvantel-job", [ctx = job_context(dock), item, kind = choice.preset.kind] {
            stash::jobs::dock_convert_job(ctx, item, kind);
          });
        }
        // "More…" expands the menu (the click code); the dock menu's entries are not item entries.
      },
      entry.choice.value);
}

}  // namespace quorvantel::modules::native_dock
