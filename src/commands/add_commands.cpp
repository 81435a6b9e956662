/*
 * Two page commands that put a path or a text on the stash. Both take their argument out of the
 * call, then give the call and a small staging closure to stage_then_reply, which does the slow
 * work off the calling thread and answers later. The page gets the new item, or null when nothing
 * was added. Only the path command checks its input first, and it answers a refusal at once.
 */
#include "commands/add_commands.hpp"

#include <optional>

#include "commands/notify.hpp"
#include "commands/open_path.hpp"
#include "commands/stash_commands.hpp"
#include "log/log.hpp"
#include "platform/fs.hpp"
#include "platform/names.hpp"
#include "state/app_state.hpp"

namespace quorvantel::commands {
namespace {

using MaybeItem = std::optional<state::StashItem>;

// A FIFO or a device would block the job or never end; only files and folders are staged.
std::expected<void, std::string> stageable(const std::filesystem::path& canonical) {
  const auto meta = platform::metadata(canonical);
  if (!meta) return std::unexpected("Path not accessible: " + meta.error().message);
  if (meta->kind == platform::EntryKind::file || meta->kind == platform::EntryKind::directory) return {};
  return std::unexpected("Not a file or folder: " + platform::path_to_display(canonical));
}

// Runs `stage` on the blocking pool; the task goes on with its result on a runtime worker.
template <class Stage>
void stage_then_reply(Call call, std::string_view command, Stage stage) {
  // Taken out before the call moves into the reply closure. The command name is held there as a
  // view, so callers must pass text that outlives the job, as a literal does.
  auto stash = call.state->stash;
  call.app.spawn_blocking(
      [stage = std::move(stage), stash]() -> MaybeItem { return stage(*stash); },
      [call = std::move(call), command, stash](shell::JoinResult<MaybeItem> staged) mutable {
        // There are two levels of failure: no result means the worker itself failed, while an
        // empty item inside a result means the stash refused the addition.
        if (!staged) {
          log::error(kCommandsTarget, "{}: stage worker join failed: {}", command, staged.error());
          return call.reply_null();
        }
        announce_change(call.app, *call.state, true);
        if (!*staged) return call.reply_null();
        call.reply(**staged);
      });
}

}  // namespace

void add_stash_item(Call& call) {
  auto checked = validate_open_path(call.app, call.arg<std::string>(0));
  if (checked) {
    // A refusal here replaces the path with its error, so both checks share the log line and the
    // null reply below.
    if (auto ok = stageable(*checked); !ok) checked = std::unexpected(std::move(ok.error()));
  }
  if (!checked) {
    log::warn(kCommandsTarget, "add_stash_item: rejected path: {}", checked.error());
    return call.reply_null();
  }
  std::string text = platform::path_to_display(*checked);
  stage_then_reply(std::move(call), "add_stash_item", [text = std::move(text)](modules::stash::StashManager& stash) {
    auto added = stash.add_path(text, preferences::DragInMode::copy);
    return added ? MaybeItem(std::move(added->item)) : std::nullopt;
  });
}

void add_text_to_stash(Call& call) {
  // The text must leave the call before the call itself is moved on the next line.
  std::string content = std::move(call.arg<std::string>(0));
  stage_then_reply(std::move(call), "add_text_to_stash", [content = std::move(content)](modules::stash::StashManager& stash) {
    auto added = stash.add_text(content);
    return added ? MaybeItem(std::move(*added)) : std::nullopt;
  });
}

}  // namespace quorvantel::commands
