#pragma once
// Which shell operations a page may ask of its own window, by window label. The program's own
// commands are not covered here (the command router checks those). Operations are named as
// the page calls them: "show", "setIgnoreCursorEvents", "listen", "emit", "startDrag", ...
// A window with another label, or a page off the application's origin, gets none.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvantel::shell {

struct WindowGrants {
  std::string_view label;
  std::span<const std::string_view> operations;
  std::span<const std::string_view> emits;  // the events the page may emit
};

struct Permissions {
  std::span<const WindowGrants> windows;
};

// Every operation the bridge knows, in the page's spelling.
std::span<const std::string_view> page_operations();

// Nothing when allowed; else the refusal: "{operation} not found" for an operation the shell
// does not have, "{operation} is not allowed from window {label}" otherwise. `event` names the
// event of "emit" (its refusal names "emit {event}").
std::optional<std::string> check_operation(const Permissions& permissions, std::string_view label, bool local_page,
                                           std::string_view operation, std::string_view event = {});

}  // namespace quorvantel::shell
