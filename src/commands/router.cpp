/*
 * Turns a page's call into a run of the matching body. command_router looks the name up, checks
 * the window's grants and passes the call to serve, directly or inside a spawned task; serve
 * builds the Call, converts the arguments and hands control to the body. The table is constant, so
 * lookups from different threads need no lock. An unknown name is left unanswered for the caller,
 * while a refusal or a bad argument is answered through the responder.
 */
#include "commands/router.hpp"

#include <fmt/format.h>

#include "commands/add_commands.hpp"
#include "commands/bug_report_commands.hpp"
#include "commands/permissions.hpp"
#include "commands/preview_reads.hpp"
#include "commands/settings_commands.hpp"
#include "commands/shell_actions.hpp"
#include "commands/stash_commands.hpp"
#include "commands/updates.hpp"
#include "commands/transform_commands.hpp"
#include "commands/windows.hpp"
#include "state/app_state.hpp"

namespace quorvantel::commands {
namespace {

using T = ArgType;
// Short names keep a table row on one line. The router tells only M from the other two: A and B
// both go through spawn, and a B body hands over its own slow part, as release_stash_item does.
constexpr RunKind M = RunKind::main;
constexpr RunKind A = RunKind::async;
constexpr RunKind B = RunKind::blocking;
constexpr ArgSpec kId{"id", T::text};
constexpr ArgSpec kOptions{"options", T::conversion};
constexpr ArgSpec kPath{"path", T::text};

// The size must follow the rows: one row too many does not compile, but one too few leaves an
// entry with an empty name and a null body. Key order fixes the index a body passes to call.arg,
// so for reorder_stash_item id is 0 and delta is 1.
constexpr std::array<CommandRow, 44> kTable{{
    {"get_app_info", false, true, {}, M, get_app_info},
    {"get_system_accent", true, false, {}, M, get_system_accent},
    {"get_preferences", false, true, {}, M, get_preferences},
    {"update_preferences", true, true, {{{"prefs", T::preferences}}}, M, update_preferences},
    {"start_activation", true, true, {}, M, start_activation},
    {"stop_activation", false, true, {}, M, stop_activation},
    {"get_stash_items", false, true, {}, M, get_stash_items},
    {"remove_stash_item", true, true, {{kId}}, M, remove_stash_item},
    {"release_stash_item", true, true, {{kId}}, B, release_stash_item},
    {"clear_stash", true, true, {}, M, clear_stash},
    {"toggle_stash_selection", true, true, {{kId}}, M, toggle_stash_selection},
    {"select_all_stash", true, true, {{{"selected", T::boolean}}}, M, select_all_stash},
    {"convert_stash_item", true, true, {{kId, kOptions}}, M, convert_stash_item},
    {"convert_stash_items", true, true, {{{"ids", T::text_list}, kOptions}}, M, convert_stash_items},
    {"zip_stash_items", true, true, {{{"ids", T::text_list}}}, B, zip_stash_items},
    {"compress_stash_item", true, true, {{kId}}, M, compress_stash_item},
    {"extract_stash_item", true, true, {{kId}}, M, extract_stash_item},
    {"reorder_stash_item", true, true, {{kId, {"delta", T::i32}}}, M, reorder_stash_item},
    {"show_drop_zone", false, true, {}, M, show_drop_zone},
    {"hide_drop_zone", false, true, {}, M, hide_drop_zone},
    {"undo_remove", true, true, {}, M, undo_remove},
    {"can_undo", false, true, {}, M, can_undo},
    {"open_stash_search", true, false, {}, M, open_stash_search_body},
    {"open_file_path", true, false, {{kPath}}, M, open_file_path},
    {"get_notification_history", false, true, {}, M, get_notification_history},
    {"clear_notification_history", false, true, {}, M, clear_notification_history},
    {"get_stash_stats", false, true, {}, M, get_stash_stats},
    {"open_roadmap_url", true, false, {}, M, open_roadmap_url},
    {"open_quick_preview", true, false, {{{"itemId", T::text}}}, M, open_quick_preview_body},
    {"reveal_stash_item", false, true, {{kId}}, M, reveal_stash_item},
    {"copy_stash_item_path", false, true, {{kId}}, M, copy_stash_item_path},
    {"share_stash_item", true, true, {{kId}}, M, share_stash_item},
    {"email_stash_item", true, true, {{kId}}, M, email_stash_item},
    {"strip_metadata_from_stash_item", true, true, {{kId}}, B, strip_metadata_from_stash_item},
    {"prepare_bug_report", true, false, {}, M, prepare_bug_report},
    {"open_stash_folder", false, false, {}, M, open_stash_folder},
    {"check_for_update", true, true, {}, A, check_for_update},
    {"install_pending_update", true, true, {}, A, install_pending_update},
    {"add_stash_item", true, false, {{kPath}}, B, add_stash_item},
    {"add_text_to_stash", true, false, {{{"content", T::text}}}, B, add_text_to_stash},
    {"estimate_conversion", false, true, {{kId, kOptions}}, B, estimate_conversion},
    {"read_stash_text", true, false, {{kPath, {"maxBytes", T::u64}}}, B, read_stash_text},
    {"get_native_preview_data_uri", true, false, {{kPath, {"targetPx", T::u32}}}, B, get_native_preview_data_uri},
    {"submit_bug_report_to_browser", true, false, {{{"args", T::submit}}}, B, submit_bug_report_to_browser},
}};

// Takes the arguments in the row's order and runs the body; the first argument that cannot
// be taken is the reply, and nothing runs.
void serve(const shell::App& app, const CommandRow& row, shell::CommandInvocation& invocation) {
  // Moves the responder out of the invocation, so every answer below has to go through call.
  Call call{app, app.state<state::AppState>(), std::string(row.name), {}, std::move(invocation.responder)};
  // Bodies such as get_stash_items use call.state without a check, so a call that comes before the
  // state is set must end here.
  if (!call.state) return call.fail(fmt::format("command {}: the application is not set up yet", row.name));
  for (const ArgSpec& spec : row.keys) {
    if (spec.key.empty()) break;
    auto value = take_arg(invocation.args, row.name, spec);
    if (!value) return call.fail(std::move(value.error()));
    call.args.push_back(std::move(*value));
  }
  // The body owns the answer from here and may move call into a later step, so nothing may use
  // call after this line.
  row.body(call);
}

}  // namespace

std::span<const CommandRow> command_table() { return kTable; }

const CommandRow* find_command(std::string_view name) {
  for (const auto& row : kTable) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

bool command_router(const shell::App& app, shell::CommandInvocation& call) {
  const CommandRow* row = find_command(call.name);
  if (row == nullptr) return false;
  if (call.window && !window_may_call(*call.window, row->name)) {
    // Answered with a refusal, hence true: false would tell the caller that the name is unknown.
    call.responder.reject(refusal_text(row->name, *call.window));
    return true;
  }
  if (row->runs == RunKind::main) {
    serve(app, *row, call);
  } else {
    // The task may outlive this function, so it holds its own app and the moved call, and row
    // points into the constant table. The lambda is mutable because serve moves the responder out
    // of call.
    app.spawn([app, row, call = std::move(call)]() mutable { serve(app, *row, call); });
  }
  return true;
}

}  // namespace quorvantel::commands
