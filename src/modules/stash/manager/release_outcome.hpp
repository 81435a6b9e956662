#pragma once
// The result of putting one item back, and of one expiry sweep. The outcome's JSON form
// is tagged by "kind" first, then the variant's own fields.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "json/record.hpp"
#include "json/variant.hpp"

namespace quorvantel::modules::stash {

struct Released {
  static constexpr std::string_view json_name = "released";
  std::string name;
  std::string path;
  static constexpr auto json_fields() {
    return std::tuple{json::req("name", &Released::name), json::req("path", &Released::path)};
  }
  bool operator==(const Released&) const = default;
};

struct RemovedOnly {
  static constexpr std::string_view json_name = "removedOnly";
  std::string name;
  static constexpr auto json_fields() { return std::tuple{json::req("name", &RemovedOnly::name)}; }
  bool operator==(const RemovedOnly&) const = default;
};

struct RestoreFailed {
  static constexpr std::string_view json_name = "restoreFailed";
  std::string name;
  std::string error;
  static constexpr auto json_fields() {
    return std::tuple{json::req("name", &RestoreFailed::name), json::req("error", &RestoreFailed::error)};
  }
  bool operator==(const RestoreFailed&) const = default;
};

struct NotFound {
  static constexpr std::string_view json_name = "notFound";
  static constexpr auto json_fields() { return std::tuple{}; }
  bool operator==(const NotFound&) const = default;
};

using ReleaseOutcome = std::variant<Released, RemovedOnly, RestoreFailed, NotFound>;

struct SweepCounts {
  std::uint64_t expired = 0;   // items whose time ran out
  std::uint64_t restored = 0;  // of those, copied back to their source path
  std::uint64_t failed = 0;    // of those, could not be copied back (they stay stashed)
  bool operator==(const SweepCounts&) const = default;
};

}  // namespace quorvantel::modules::stash

template <>
struct quorvantel::json::VariantTags<quorvantel::modules::stash::ReleaseOutcome> {
  static constexpr std::string_view type_name = "ReleaseOutcome";
  static constexpr std::string_view expected = "internally tagged enum ReleaseOutcome";
  static constexpr std::string_view tag_key = "kind";
  static constexpr auto tags = std::to_array<std::string_view>({"released", "removedOnly", "restoreFailed", "notFound"});
};
