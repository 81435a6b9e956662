#pragma once
// Reading a state file back at start-up: the envelope of the current version, a bare value
// written before the envelope existed, or nothing (the caller then uses its default).
//
// A file that exists but cannot be used (unreadable, no payload, another schema version, a
// record that breaks its reading rules) is copied aside as `<name>.unreadable-<date>_<time>`
// before the caller falls back to its default, so the next save does not silently replace the
// user's data. One copy is kept per distinct content, not one per start.

#include <optional>
#include <string>
#include <string_view>

#include "json/codec.hpp"
#include "json/value.hpp"
#include "platform/local_time.hpp"

namespace quorvantel::modules::persistence {

// What reading a state file found.
template <class T>
struct Loaded {
  std::optional<T> value;
  bool unusable = false;  // the file exists but gave nothing (it was copied aside)
};

// The value a record is to be read from: the envelope's `data`, or the whole payload when it
// is not an envelope. Nothing for a missing file; `unusable` for a file without a payload, an
// envelope of another version or a file that cannot be read (each logged at warn).
Loaded<json::Value> load_record_value_checked(const std::string& folder, std::string_view file_name);

inline std::optional<json::Value> load_record_value(const std::string& folder, std::string_view file_name) {
  return load_record_value_checked(folder, file_name).value;
}

// The name the copy of an unusable file gets at `at`: "stash.json.unreadable-2026-12-15_04-39-10".
std::string unusable_copy_name(std::string_view file_name, const platform::LocalTime& at);

// Copies an unusable file aside (never over an earlier copy) and logs it at warn; a content
// kept aside already is not copied again.
void keep_unusable_copy(const std::string& folder, std::string_view file_name);

// The record stored in `file_name`; a record that breaks its reading rules is unusable.
template <class R>
Loaded<R> load_checked(const std::string& folder, std::string_view file_name) {
  auto raw = load_record_value_checked(folder, file_name);
  if (!raw.value) return {std::nullopt, raw.unusable};
  auto record = json::from_json_value<R>(*raw.value);
  if (!record) {
    keep_unusable_copy(folder, file_name);
    return {std::nullopt, true};
  }
  return {std::move(*record), false};
}

// The record stored in `file_name`, or nothing.
template <class R>
std::optional<R> load(const std::string& folder, std::string_view file_name) {
  return load_checked<R>(folder, file_name).value;
}

}  // namespace quorvantel::modules::persistence
