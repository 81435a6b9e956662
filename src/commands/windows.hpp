#pragma once
// The web windows of the stash: the search (destroyed when closed, made again on the next call)
// and the quick preview of one item (hidden when closed, reused for the next item). Both are
// made ahead, hidden, once the program has started, and made on demand when missing.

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

// Makes `stash-search` and `quick-preview` (with no item yet) hidden, where they do not exist,
// so that opening them later only shows a page that is there already.
void make_stash_windows_ahead(const shell::App& app);

void open_stash_search_body(Call& call);
void open_quick_preview_body(Call& call);

}  // namespace quorvantel::commands
