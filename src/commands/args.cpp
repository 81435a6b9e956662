/*
 * Turns one keyed value of a page call into a typed variant, or into the error text that goes back
 * to the page. take_arg finds the key in the parsed body, and read_value picks the JSON reader
 * that fits the requested type. Failures travel back as values through both functions, and nothing
 * is kept between calls.
 */
#include "commands/args.hpp"

#include <fmt/format.h>

#include "json/codec.hpp"

namespace quorvantel::commands {
namespace {

json::Result<ArgValue> read_value(const json::Value& v, ArgType type) {
  // Each reader returns a Result of its own type, so this generic step passes an error on
  // unchanged or moves the value into the matching alternative of ArgValue.
  auto as = [](auto r) -> json::Result<ArgValue> {
    if (!r) return std::unexpected(std::move(r.error()));
    return ArgValue(std::move(*r));
  };
  switch (type) {
    case ArgType::text: return as(json::from_json_value<std::string>(v));
    case ArgType::boolean: return as(json::from_json_value<bool>(v));
    case ArgType::i32: return as(json::from_json_value<std::int32_t>(v));
    case ArgType::u32: return as(json::from_json_value<std::uint32_t>(v));
    case ArgType::u64: return as(json::from_json_value<std::uint64_t>(v));
    case ArgType::text_list: return as(json::from_json_value<std::vector<std::string>>(v));
    case ArgType::conversion: return as(json::from_json_value<state::ConversionKind>(v));
    case ArgType::preferences: return as(preferences::Preferences::from_json_value(v));
    case ArgType::submit:
      // Anything that is not an array, even a number, goes to the object reader, so the page sees
      // that reader's error.
      return as(v.is_array() ? state::SubmitArgs::from_json_array(v) : state::SubmitArgs::from_json_object(v));
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return json::fail("unknown argument type");
}

}  // namespace

std::string_view arg_type_name(ArgType type) {
  switch (type) {
    case ArgType::text: return "text";
    case ArgType::boolean: return "boolean";
    case ArgType::i32: return "i32";
    case ArgType::u32: return "u32";
    case ArgType::u64: return "u64";
    case ArgType::text_list: return "list of text";
    case ArgType::conversion: return "ConversionKind";
    case ArgType::preferences: return "Preferences";
    case ArgType::submit: return "SubmitArgs";
  }
  return "value";
}

std::expected<ArgValue, std::string> take_arg(const shell::CommandArgs& args, std::string_view command, ArgSpec spec) {
  if (args.bytes) {
    return std::unexpected(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                       command, spec.key));
  }
  const json::Value& object = args.value;
  // A body that is not an object is not searched; it counts as a missing key below.
  const auto found = object.is_object() ? object.find(spec.key) : object.end();
  if (!object.is_object() || found == object.end()) {
    return std::unexpected(fmt::format("command {} missing required key {}", command, spec.key));
  }
  // Refused even when the value that was found could be read.
  if (auto dup = args.duplicates.find(spec.key); dup != args.duplicates.end()) {
    return std::unexpected(
        fmt::format("invalid args `{}` for command `{}`: duplicate field `{}`", spec.key, command, dup->second));
  }
  auto value = read_value(*found, spec.type);
  if (!value) {
    return std::unexpected(fmt::format("invalid args `{}` for command `{}`: {}", spec.key, command, value.error().text()));
  }
  return std::move(*value);
}

}  // namespace quorvantel::commands
