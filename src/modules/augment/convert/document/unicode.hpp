#pragma once
// The Unicode properties the text layout asks about (Alphabetic, Uppercase, White_Space)
// and trimming by White_Space, over UTF-8 text. Ill-formed bytes count as no property.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvantel::modules::augment::convert::document {

bool is_alphabetic(char32_t c);
bool is_uppercase(char32_t c);
bool is_white_space(char32_t c);

// Decodes the code point at `at` and moves `at` past it; an ill-formed sequence gives
// U+FFFD and moves one byte.
char32_t next_code_point(std::string_view text, std::size_t& at);

std::string_view trim_end(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim(std::string_view text);

}  // namespace quorvantel::modules::augment::convert::document
