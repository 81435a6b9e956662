#pragma once
// The asynchronous adds: a file or folder named by a path, or a piece of text, staged as a new
// item by one job on the blocking pool while the task waits without holding a runtime worker.
// The reply is the new item or null; "stash-changed" and WM_DOCK_REFRESH follow every job that
// ran to its end, whether or not it staged something.

#include "commands/call.hpp"

namespace quorvantel::commands {

// The path must pass validate_open_path and name a regular file or a folder. The staged copy is
// always a copy: the user's file stays where it is.
void add_stash_item(Call& call);
void add_text_to_stash(Call& call);

}  // namespace quorvantel::commands
