#pragma once
// The web windows made on demand: the stash search (destroyed when closed, made again on the
// next call) and the quick preview of one item (hidden when closed, reused for the next item).

#include <string_view>

#include "commands/call.hpp"
#include "shell/app.hpp"

namespace quorvantel::commands {

// Shows and focuses `stash-search`, creating it when it does not exist.
shell::Result<void> open_stash_search(const shell::App& app);

// 1 to 64 bytes, each an ASCII letter, digit, "-" or "_".
bool is_preview_item_id(std::string_view id);

// Points `quick-preview` at the item, creating the window the first time.
shell::Result<void> open_quick_preview(const shell::App& app, std::string_view item_id);

void open_stash_search_body(Call& call);
void open_quick_preview_body(Call& call);

}  // namespace quorvantel::commands
