#pragma once
// The envelope of every state file: the version of its content and the record itself.

#include <cstdint>
#include <exception>
#include <expected>
#include <string>
#include <string_view>
#include <tuple>

#include "json/codec.hpp"
#include "json/record.hpp"

namespace quorvantel::modules::persistence {

// The only version this program writes or accepts.
inline constexpr std::uint32_t kSchemaVersion = 1;

struct VersionedPayload {
  static constexpr std::string_view json_name = "VersionedPayload";

  std::uint32_t schemaVersion = kSchemaVersion;
  json::Value data;

  static constexpr auto json_fields() {
    using json::req;
    return std::tuple{req("schemaVersion", &VersionedPayload::schemaVersion), req("data", &VersionedPayload::data)};
  }

  // The envelope's value form ("data" before "schemaVersion"), or the record's conversion error.
  template <class R>
  static std::expected<json::Value, std::string> to_json_value(std::uint32_t version, const R& record) {
    try {
      return json::to_json_value(VersionedPayload{version, json::to_json_value(record)});
    } catch (const std::exception& e) {
      return std::unexpected(std::string(e.what()));
    }
  }

  // An object with both keys (others ignored) or an array of the two values.
  static json::Result<VersionedPayload> from_json_value(const json::Value& v) {
    return json::from_json_value<VersionedPayload>(v);
  }

  bool operator==(const VersionedPayload&) const = default;
};

}  // namespace quorvantel::modules::persistence
