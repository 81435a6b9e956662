#pragma once
// Handing a stash item or a path to the desktop: reveal it in the file manager, put its path
// on the clipboard, share it through the file manager, start an e-mail draft, open a file, the
// staging folder or the roadmap page. The helpers serve the command bodies and the dock.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "commands/call.hpp"
#include "shell/app.hpp"

namespace quorvantel::commands {

using ActionResult = std::expected<void, std::string>;

// The file manager's texts of this target (Explorer on Windows).
struct ShellTexts {
  std::string_view share_title;
  std::string_view share_message;
  std::string_view email_drag_line;
};
const ShellTexts& shell_texts();

ActionResult reveal_in_explorer(std::string_view path);
ActionResult set_clipboard_text(std::string_view text);
// Reveals, then tells the user how to share from there.
ActionResult share_via_explorer(const shell::App& app, std::string_view path);
// Opens a mail draft naming the file, then reveals the file to be dragged in.
ActionResult open_email_draft(const shell::App& app, std::string_view path, std::string_view name);

// RFC 3986: the unreserved bytes stay, every other byte becomes %XX (upper-case hex).
std::string percent_encode(std::string_view text);

// The address of the roadmap page: the web app's origin, always https, with "/roadmap".
std::string roadmap_url();

// Whether a canonical path is a current item's file (staged or source, canonical) or lies
// under the staging root: the only paths a page may open.
bool is_stash_path(const state::AppState& state, const std::filesystem::path& canonical);

// The files a page may drag out: each path must be a current item's staged file, under the
// staging root; anything else refuses the whole drag ("Path is not a staged stash item: ...").
std::expected<std::vector<std::filesystem::path>, std::string> staged_drag_paths(
    const state::AppState& state, const std::vector<std::string>& paths);

void reveal_stash_item(Call& call);
void copy_stash_item_path(Call& call);
void share_stash_item(Call& call);
void email_stash_item(Call& call);
void open_file_path(Call& call);
void open_stash_folder(Call& call);
void open_roadmap_url(Call& call);

}  // namespace quorvantel::commands
