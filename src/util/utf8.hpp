#pragma once
// UTF-8 checks shared by the name conversions of both targets.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvantel::util {

// Length of the well-formed UTF-8 sequence at s[i] (i < s.size()), or 0 when it is ill-formed;
// `bad`, when given, gets the length of the maximal ill-formed subpart there (at least 1).
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t* bad = nullptr);

// True when `text` is well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD.
std::string replace_invalid_utf8(std::string_view text);

// Appends the code point's UTF-8 bytes (a lone surrogate as its three-byte form, as WTF-8 does).
void append_utf8(std::string& out, char32_t code_point);

// The first `max_chars` code points of a valid UTF-8 text (the whole text when shorter).
std::string_view utf8_prefix(std::string_view text, std::size_t max_chars);

}  // namespace quorvantel::util
