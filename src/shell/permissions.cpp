/*
 * Decides whether a page may run a shell operation and words the refusal if not. The checks narrow
 * step by step: the operation must exist, the page must be local, its window must have a grant,
 * and the grant must cover the operation or the emitted event.
 */
#include "shell/permissions.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace quorvantel::shell {
namespace {

constexpr auto kOperations = std::to_array<std::string_view>({
    "show", "hide", "setFocus", "minimize", "close", "setIgnoreCursorEvents", "startDragging", "onFocusChanged",
    "listen", "unlisten", "emit", "startDrag",
});

bool contains(std::span<const std::string_view> list, std::string_view item) {
  return std::ranges::find(list, item) != list.end();
}

}  // namespace

std::span<const std::string_view> page_operations() { return kOperations; }

std::optional<std::string> check_operation(const Permissions& permissions, std::string_view label, bool local_page,
                                           std::string_view operation, std::string_view event) {
  if (!contains(kOperations, operation)) return fmt::format("{} not found", operation);
  const std::string named = operation == "emit" ? fmt::format("emit {}", event) : std::string(operation);
  auto refused = [&] { return fmt::format("{} is not allowed from window {}", named, label); };
  if (!local_page) return refused();
  // The first grant with this label decides; a later one with the same label is not consulted.
  const auto it = std::ranges::find(permissions.windows, label, &WindowGrants::label);
  if (it == permissions.windows.end()) return refused();
  // Stopping a listener is part of listening.
  if (operation == "emit") return contains(it->emits, event) ? std::nullopt : std::optional(refused());
  // A grant that lists "unlisten" but not "listen" therefore allows neither, and the refusal still
  // names the operation the page asked for.
  const std::string_view needed = operation == "unlisten" ? std::string_view("listen") : operation;
  if (!contains(it->operations, needed)) return refused();
  return std::nullopt;
}

}  // namespace quorvantel::shell
