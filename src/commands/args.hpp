#pragma once
// Taking a command's keyed arguments from a page call, with the texts the page receives when
// one is missing or cannot be read. Checked in this order: a raw byte body, a missing key, a
// key written twice, then the value's type through the type's JSON reader.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "preferences/preferences.hpp"
#include "shell/command.hpp"
#include "state/conversion.hpp"
#include "state/payloads.hpp"

namespace quorvantel::commands {

// The order of the alternatives of ArgValue.
enum class ArgType : std::uint8_t { text, boolean, i32, u32, u64, text_list, conversion, preferences, submit };

using ArgValue = std::variant<std::string, bool, std::int32_t, std::uint32_t, std::uint64_t, std::vector<std::string>,
                              state::ConversionKind, preferences::Preferences, state::SubmitArgs>;

struct ArgSpec {
  std::string_view key;
  ArgType type = ArgType::text;
};

std::string_view arg_type_name(ArgType type);

// The value under `spec.key`, converted, or the error text of the call.
std::expected<ArgValue, std::string> take_arg(const shell::CommandArgs& args, std::string_view command, ArgSpec spec);

}  // namespace quorvantel::commands
