#pragma once
// Handing an address to the user's default browser. The upload takes the opener as a value so
// callers (and tests) choose it; `open_in_browser` is the system's own.

#include <expected>
#include <functional>
#include <string>

namespace quorvantel::modules::bug_report {

// Success once the system has handed the address to a handler; otherwise the reason.
using OpenUrl = std::function<std::expected<void, std::string>(const std::string& url)>;

// Windows: ShellExecuteExW with no verb, shown normally. Linux: the desktop's default handler
// for the scheme, through gio.
std::expected<void, std::string> open_in_browser(const std::string& url);

}  // namespace quorvantel::modules::bug_report
