#pragma once
// The result of putting one item back, and of one expiry sweep. The outcome's JSON form
// is tagged by "kind" first, then the variant's own fields.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "json/record.hpp"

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
struct quorvantel::json::Codec<quorvantel::modules::stash::ReleaseOutcome> {
  using Outcome = quorvantel::modules::stash::ReleaseOutcome;
  static constexpr std::string_view expected = "ReleaseOutcome";

  static Result<Outcome> read(const Value& v) {
    if (!v.is_object()) return type_error(v, "internally tagged enum ReleaseOutcome");
    const auto tag = v.find("kind");
    if (tag == v.end()) return fail("missing field `kind`");
    if (!tag->is_string()) return std::unexpected(type_error(*tag, "a string").error().under("kind"));
    return read_variant<0>(v, tag->get<std::string>());
  }

  static void write(std::string& out, const Outcome& o) {
    std::visit(
        [&](const auto& alt) {
          out += "{\"kind\":";
          append_string(out, std::decay_t<decltype(alt)>::json_name);
          bool first = false;
          write_record_fields(out, alt, first);
          out += '}';
        },
        o);
  }

  static Value value(const Outcome& o) {
    return std::visit(
        [](const auto& alt) {
          Value obj = Value::object();
          obj["kind"] = std::string(std::decay_t<decltype(alt)>::json_name);
          insert_record_fields(obj, alt);
          return obj;
        },
        o);
  }

 private:
  template <std::size_t I>
  static Result<Outcome> read_variant(const Value& v, const std::string& tag) {
    if constexpr (I == std::variant_size_v<Outcome>) {
      return fail("unknown variant `" + tag +
                  "`, expected one of `released`, `removedOnly`, `restoreFailed`, `notFound`");
    } else {
      using Alt = std::variant_alternative_t<I, Outcome>;
      if (tag != Alt::json_name) return read_variant<I + 1>(v, tag);
      auto r = read_record_object<Alt>(v);
      if (!r) return std::unexpected(std::move(r.error()));
      return Outcome{std::move(*r)};
    }
  }
};
