#pragma once
// The group `contextMenu`: the actions of the dock's item menu, in order, and whether the
// menu ends with a "More…" entry.

#include <string_view>
#include <tuple>
#include <vector>

#include "json/record.hpp"
#include "preferences/enums.hpp"

namespace quorvantel::preferences {

// Every key is optional; member initializers are the defaults and the absent-key values.
struct ContextMenuSettings {
  static constexpr std::string_view json_name = "ContextMenuSettings";
  // Kept as read: repeats and `unknown` entries stay, and an empty list stays empty.
  std::vector<ContextMenuActionId> actions{ContextMenuActionId::open,     ContextMenuActionId::convert,
                                           ContextMenuActionId::extract,  ContextMenuActionId::moveLeft,
                                           ContextMenuActionId::moveRight, ContextMenuActionId::duplicate,
                                           ContextMenuActionId::release,  ContextMenuActionId::deleteFile};
  bool showMore = true;

  static constexpr auto json_fields() {
    using json::opt;
    return std::tuple{opt("actions", &ContextMenuSettings::actions), opt("showMore", &ContextMenuSettings::showMore)};
  }
  static ContextMenuSettings defaults() { return {}; }
  bool operator==(const ContextMenuSettings&) const = default;
};

}  // namespace quorvantel::preferences
