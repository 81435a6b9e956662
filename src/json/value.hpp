#pragma once
// The parsed JSON value shared by every reader and by the stored files. Its objects are
// maps sorted by key in byte order, holding each key once (a repeated key keeps its last value).

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string>
#include <string_view>

#include "json/error.hpp"

namespace quorvantel::json {

using Value = nlohmann::json;

// Parses one JSON text; leading and trailing whitespace is allowed, anything else after the value is refused.
Result<Value> parse(std::string_view text);

// Whether the text is one JSON value, as parse would take it, without building the value.
bool is_json(std::string_view text);

// Like parse, but a key of `guarded` written twice in the top-level object is an error
// instead of keeping its last value.
Result<Value> parse_unique_keys(std::string_view text, std::initializer_list<std::string_view> guarded);

// Compact text of a value (sorted keys). Never throws: ill-formed UTF-8 becomes U+FFFD.
std::string dump(const Value& v);

// A short description of a value for error texts: "null", "boolean `true`", "string \"x\"", ...
std::string describe(const Value& v);

}  // namespace quorvantel::json
