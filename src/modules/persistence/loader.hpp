#pragma once
// Reading a state file back at start-up: the envelope of the current version, a bare value
// written before the envelope existed, or nothing (the caller then uses its default).

#include <optional>
#include <string>
#include <string_view>

#include "json/codec.hpp"
#include "json/value.hpp"

namespace quorvantel::modules::persistence {

// The value a record is to be read from: the envelope's `data`, or the whole payload when it
// is not an envelope. Nothing for a missing file or payload and for an envelope of another
// version (logged at warn); a file that exists but cannot be read is logged at warn as well.
std::optional<json::Value> load_record_value(const std::string& folder, std::string_view file_name);

// The record stored in `file_name`, or nothing; a record that breaks its reading rules gives nothing.
template <class R>
std::optional<R> load(const std::string& folder, std::string_view file_name) {
  auto value = load_record_value(folder, file_name);
  if (!value) return std::nullopt;
  auto record = json::from_json_value<R>(*value);
  if (!record) return std::nullopt;
  return std::move(*record);
}

}  // namespace quorvantel::modules::persistence
