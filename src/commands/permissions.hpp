#pragma once
// Which commands each window may call: only what its page uses. A call from a window is
// checked after its name matched and before any argument is read; a caller inside the process
// (no window) may call every command.

#include <span>
#include <string>
#include <string_view>

namespace quorvantel::commands {

// The commands granted to a window label; empty for a label without grants.
std::span<const std::string_view> window_grants(std::string_view label);

bool window_may_call(std::string_view label, std::string_view command);

// "command {} is not allowed from window {}"
std::string refusal_text(std::string_view command, std::string_view label);

}  // namespace quorvantel::commands
