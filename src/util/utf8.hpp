#pragma once
// UTF-8 checks shared by the name conversions of both targets.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvantel::util {

// True when `text` is well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD.
std::string replace_invalid_utf8(std::string_view text);

// The first `max_chars` code points of a valid UTF-8 text (the whole text when shorter).
std::string_view utf8_prefix(std::string_view text, std::size_t max_chars);

}  // namespace quorvantel::util
