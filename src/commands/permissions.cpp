/*
 * Holds a fixed table from window label to command names and answers lookups in it.
 * window_may_call searches the list that window_grants returns, so a label without a row is
 * refused every command. The table is constant and needs no locking.
 */
#include "commands/permissions.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace quorvantel::commands {
namespace {

// Change a list together with the page that needs more.
constexpr auto kMain = std::to_array<std::string_view>({
    "get_app_info", "get_system_accent", "get_preferences", "update_preferences", "start_activation",
    "get_stash_items", "clear_stash", "undo_remove", "can_undo", "get_stash_stats", "open_stash_folder",
    "get_notification_history", "clear_notification_history", "convert_stash_items", "estimate_conversion",
    "open_quick_preview", "open_roadmap_url", "check_for_update", "install_pending_update", "prepare_bug_report",
    "submit_bug_report_to_browser",
});
constexpr auto kNotifications = std::to_array<std::string_view>({"get_preferences", "get_system_accent"});
// Lists do not inherit from each other: this window may call release_stash_item, but "main" may
// not, as its own list lacks it.
constexpr auto kStashSearch = std::to_array<std::string_view>(
    {"get_preferences", "get_system_accent", "get_stash_items", "open_file_path", "release_stash_item"});
constexpr auto kQuickPreview = std::to_array<std::string_view>(
    {"get_preferences", "get_system_accent", "get_stash_items", "read_stash_text", "get_native_preview_data_uri"});

// Both members are views, so they must refer to data that lives as long as the table, as the
// literals and constant arrays here do.
struct Grant {
  std::string_view label;
  std::span<const std::string_view> commands;
};

constexpr std::array<Grant, 4> kGrants{{
    {"main", kMain},
    {"notifications", kNotifications},
    {"stash-search", kStashSearch},
    {"quick-preview", kQuickPreview},
}};

}  // namespace

std::span<const std::string_view> window_grants(std::string_view label) {
  for (const auto& grant : kGrants) {
    if (grant.label == label) return grant.commands;
  }
  return {};
}

bool window_may_call(std::string_view label, std::string_view command) {
  // Both calls return a view of the same static list, which makes the two iterators comparable.
  return std::ranges::find(window_grants(label), command) != window_grants(label).end();
}

// The command comes first here but second in window_may_call; both are string views, so swapped
// arguments would still compile.
std::string refusal_text(std::string_view command, std::string_view label) {
  return fmt::format("command {} is not allowed from window {}", command, label);
}

}  // namespace quorvantel::commands
