/*
 * Wraps the nlohmann parser and serializer so that bad input comes back as a ReadError at the root
 * path instead of an exception. parse_unique_keys watches the parser's events to catch repeats
 * that the finished map could no longer show. describe builds on dump and append_string to quote
 * values in error texts.
 */
#include "json/value.hpp"

#include <set>
#include <vector>

#include "json/text.hpp"

namespace quorvantel::json {

Result<Value> parse(std::string_view text) {
  try {
    return Value::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

bool is_json(std::string_view text) { return Value::accept(text.begin(), text.end()); }

Result<Value> parse_unique_keys(std::string_view text, std::initializer_list<std::string_view> guarded) {
  std::vector<std::set<std::string>> seen;  // one set per open object
  std::string duplicate;
  auto callback = [&](int, nlohmann::json::parse_event_t event, Value& parsed) {
    using E = nlohmann::json::parse_event_t;
    switch (event) {
      case E::object_start: seen.emplace_back(); break;
      case E::object_end:
        if (!seen.empty()) seen.pop_back();
        break;
      case E::key:
        // A size of 1 means no other object encloses this one, so a guarded name repeated deeper
        // down is let through. Only the first repeat is kept for the message.
        if (seen.size() == 1 && duplicate.empty()) {
          const auto& key = parsed.get_ref<const std::string&>();
          for (std::string_view g : guarded) {
            if (key == g && !seen.back().insert(key).second) duplicate = key;
          }
        }
        break;
      default: break;
    }
    return true;
  };
  try {
    Value v = Value::parse(text.begin(), text.end(), callback);
    // Checked after the whole text has parsed, so a syntax error is reported ahead of a repeated
    // key.
    if (!duplicate.empty()) return fail("duplicate field `" + duplicate + "`");
    return v;
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

// An indent of -1 puts everything on one line, and the false leaves non-ASCII characters
// unescaped.
std::string dump(const Value& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

std::string describe(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned: return "integer `" + dump(v) + "`";
    case Value::value_t::number_float: return "floating point `" + dump(v) + "`";
    case Value::value_t::string: {
      std::string out = "string ";
      // Quotes and escapes the text, so control characters cannot break up the message.
      append_string(out, v.get_ref<const std::string&>());
      return out;
    }
    case Value::value_t::array: return "array";
    case Value::value_t::object: return "object";
    default: return "value";
  }
}

}  // namespace quorvantel::json
