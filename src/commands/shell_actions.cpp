/*
 * Carries a stash item or a page's path to the desktop through platform::shell_actions and turns
 * the result into the command's answer. Item commands share one route: with_item_path finds the
 * path by id, runs the action and replies once. Paths that a page sends as text go another way:
 * they are resolved to canonical form and matched against the stash and the staging root before
 * they are used. The lookups work on a snapshot of the list.
 */
#include "commands/shell_actions.hpp"

#include <fmt/format.h>

#include "commands/notify.hpp"
#include "commands/open_path.hpp"
#include "modules/augment/staging/staging.hpp"
#include "platform/fs.hpp"
#include "platform/names.hpp"
#include "platform/shell_actions.hpp"
#include "service_settings.hpp"
#include "state/app_state.hpp"

namespace quorvantel::commands {
namespace {

namespace staging = modules::augment::staging;

// Texts here are UTF-8; a path built straight from a char string would be read in the system code
// page on Windows.
std::filesystem::path as_path(std::string_view text) { return platform::path_from_utf8(text); }

// The path every item action uses: the staged copy when there is one, else the source.
std::expected<std::string, std::string> item_path(Call& call) {
  // Argument 0 must be the id in each command that comes through here. The path is returned as a
  // copy, so it does not depend on the snapshot.
  const auto snapshot = call.state->stash->snapshot();
  const std::string& id = call.arg<std::string>(0);
  for (const auto& item : *snapshot) {
    if (item.id != id) continue;
    if (item.stagedPath) return *item.stagedPath;
    if (item.path) return *item.path;
    return std::unexpected("stash item has no path");
  }
  return std::unexpected("no such stash item");
}

void reply(Call& call, const ActionResult& result) {
  if (!result) return call.fail(result.error());
  call.reply_null();
}

template <class Action>
void with_item_path(Call& call, Action action) {
  auto path = item_path(call);
  if (!path) return call.fail(path.error());
  reply(call, action(*path));
}

// Equal when each lies within the other: a folder and a file inside it pass in one direction and
// fail in the other.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return staging::lies_within(a, b) && staging::lies_within(b, a);
}

}  // namespace

ActionResult reveal_in_explorer(std::string_view path) {
  if (path.empty()) return std::unexpected("no staged path to reveal");
  return platform::shell_actions().reveal(as_path(path));
}

ActionResult set_clipboard_text(std::string_view text) { return platform::shell_actions().set_clipboard_text(text); }

ActionResult share_via_explorer(const shell::App& app, std::string_view path) {
  if (path.empty()) return std::unexpected("no staged path to share");
  if (auto revealed = reveal_in_explorer(path); !revealed) return revealed;
  notify(app, state::DockNotificationKind::info, std::string(shell_texts().share_title),
         std::string(shell_texts().share_message));
  return {};
}

// A draft that did not open gets neither the reveal nor the toast that would point at it.
ActionResult open_email_draft(const shell::App& app, std::string_view path, std::string_view name) {
  if (path.empty()) return std::unexpected("no staged path to email");
  // Encoded before it joins the URL, since a bare & in a file name would start a new field:
  // a&b.txt turns the subject into Sharing%20a%26b.txt.
  const std::string subject = percent_encode(fmt::format("Sharing {}", name));
  const std::string body = percent_encode(fmt::format("Attached: {}\n\n{}", path, shell_texts().email_drag_line));
  const std::string url = fmt::format("mailto:?subject={}&body={}", subject, body);
  if (auto opened = platform::shell_actions().open_url(url); !opened) {
    return std::unexpected("open mail draft failed: " + opened.error());
  }
  (void)reveal_in_explorer(path);
  notify(app, state::DockNotificationKind::info, "Email draft opened",
         "Drag the highlighted file into the new mail window to attach.");
  return {};
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    // char may be signed, and a byte above 0x7F would then give a negative index into kHex.
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      // High half first: a space is 0x20, so c >> 4 is 2, c & 0xF is 0 and the output is %20.
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

std::string roadmap_url() {
  std::string_view origin = service_settings().webapp_origin;
  // Drops the scheme with its three-character separator: for an http origin find gives 4 and 7
  // characters go. An origin without a scheme is kept whole.
  if (const auto scheme = origin.find("://"); scheme != std::string_view::npos) origin.remove_prefix(scheme + 3);
  return fmt::format("https://{}/roadmap", origin);
}

bool is_stash_path(const state::AppState& state, const std::filesystem::path& canonical) {
  const auto root = staging::staging_root();
  const auto canonical_root = platform::real_path(root);
  // canonical must already be resolved, or links and dot-dot parts would make the comparison
  // wrong. The root is resolved the same way, and used as it is when that fails.
  if (staging::lies_within(canonical, canonical_root ? *canonical_root : root)) return true;
  const auto snapshot = state.stash->snapshot();
  for (const auto& item : *snapshot) {
    for (const auto& text : {item.stagedPath, item.path}) {
      if (!text) continue;
      const auto resolved = platform::real_path(as_path(*text));
      if (resolved && same_path(*resolved, canonical)) return true;
    }
  }
  return false;
}

std::expected<std::vector<std::filesystem::path>, std::string> staged_drag_paths(
    const state::AppState& state, const std::vector<std::string>& paths) {
  if (paths.empty()) return std::unexpected("No files to drag");
  const auto root = staging::staging_root();
  const auto canonical_root = platform::real_path(root);
  const auto snapshot = state.stash->snapshot();
  std::vector<std::filesystem::path> files;
  for (const auto& text : paths) {
    const auto canonical = platform::real_path(as_path(text));
    bool staged = false;
    // Both tests must pass: lying under the root is not enough without a present item whose staged
    // file it is.
    if (canonical && staging::lies_within(*canonical, canonical_root ? *canonical_root : root)) {
      for (const auto& item : *snapshot) {
        if (!item.stagedPath || item.missing) continue;
        const auto resolved = platform::real_path(as_path(*item.stagedPath));
        if (resolved && same_path(*resolved, *canonical)) staged = true;
      }
    }
    if (!staged) return std::unexpected("Path is not a staged stash item: " + text);
    // The resolved path goes out, not the page's text; a path given twice is listed twice.
    files.push_back(*canonical);
  }
  return files;
}

void reveal_stash_item(Call& call) {
  with_item_path(call, [](const std::string& path) { return reveal_in_explorer(path); });
}

void copy_stash_item_path(Call& call) {
  with_item_path(call, [](const std::string& path) { return set_clipboard_text(path); });
}

void share_stash_item(Call& call) {
  with_item_path(call, [&](const std::string& path) { return share_via_explorer(call.app, path); });
}

void email_stash_item(Call& call) {
  // item_path gives no name, so it is looked up first. For an unknown id the name stays empty and
  // goes unused, because with_item_path fails before the draft.
  const auto snapshot = call.state->stash->snapshot();
  std::string name;
  for (const auto& item : *snapshot) {
    if (item.id == call.arg<std::string>(0)) {
      name = item.name;
      break;
    }
  }
  with_item_path(call, [&](const std::string& path) { return open_email_draft(call.app, path, name); });
}

// A page may open only what the stash holds: an open of any path would let it start any
// program on the machine.
void open_file_path(Call& call) {
  const std::string& path = call.arg<std::string>(0);
  auto canonical = validate_open_path(call.app, path);
  if (!canonical) return call.fail(canonical.error());
  if (!is_stash_path(*call.state, *canonical)) return call.fail("Path is not in the stash: " + path);
  auto opened = platform::shell_actions().open_path(*canonical);
  if (!opened) return call.fail("open failed: " + opened.error());
  call.reply_null();
}

void open_stash_folder(Call& call) {
  // No stash check is needed: the path does not come from the page.
  auto opened = platform::shell_actions().open_path(staging::staging_root());
  if (!opened) return call.fail("open failed: " + opened.error());
  call.reply_null();
}

void open_roadmap_url(Call& call) {
  auto opened = platform::shell_actions().open_url(roadmap_url());
  if (!opened) return call.fail("open failed: " + opened.error());
  call.reply_null();
}

}  // namespace quorvantel::commands
