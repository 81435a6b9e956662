#pragma once
// Handing an address to the user's default browser. The upload takes the opener as a value so
// callers (and tests) choose it; `open_in_browser` is the program's own, through the shell
// actions every other "open" of the program uses.

#include <expected>
#include <functional>
#include <string>

namespace quorvantel::modules::bug_report {

// Success once the system has handed the address to a handler; otherwise the reason.
using OpenUrl = std::function<std::expected<void, std::string>(const std::string& url)>;

// The shell actions' open_url: ShellExecuteExW on Windows, the desktop's default handler for
// the scheme through gio on Linux; both results checked.
std::expected<void, std::string> open_in_browser(const std::string& url);

}  // namespace quorvantel::modules::bug_report
