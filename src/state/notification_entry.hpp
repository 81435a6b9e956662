#pragma once
// One entry of the notification history: every toast the user saw, kept across restarts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/enum.hpp"
#include "json/record.hpp"

namespace quorvantel::state {

enum class NotificationKind : std::uint8_t { info, warn, error, conversion };

struct NotificationEntry {
  static constexpr std::string_view json_name = "NotificationEntry";

  std::string id;  // random version 4 UUID, hyphenated lower case
  NotificationKind kind = NotificationKind::info;
  std::string title;
  std::optional<std::string> message;
  std::uint64_t at = 0;  // milliseconds since 1970; 0 when the clock reads earlier

  static constexpr auto json_fields() {
    using json::req;
    return std::tuple{req("id", &NotificationEntry::id), req("kind", &NotificationEntry::kind),
                      req("title", &NotificationEntry::title), req("message", &NotificationEntry::message),
                      req("at", &NotificationEntry::at)};
  }

  bool operator==(const NotificationEntry&) const = default;
};

}  // namespace quorvantel::state

template <>
struct quorvantel::json::EnumNames<quorvantel::state::NotificationKind> {
  static constexpr std::string_view type_name = "NotificationKind";
  static constexpr auto names = std::to_array<std::string_view>({"info", "warn", "error", "conversion"});
};
