#pragma once
// Unicode's full upper-case mapping (UnicodeData.txt and the unconditional entries of
// SpecialCasing.txt), tables generated at build time by cmake/upper-case-tables.cmake.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorvantel::modules::native_dock::render {

namespace upper_case_tables {
struct SimpleMapping {
  char32_t code;
  char32_t upper;
};
struct SpecialMapping {
  char32_t code;
  std::uint8_t count;
  char32_t upper[3];
};
std::span<const SimpleMapping> simple();  // sorted by code
std::span<const SpecialMapping> special();
}  // namespace upper_case_tables

// The text in upper case, code point by code point (ß becomes SS).
std::string to_upper(std::string_view text);

}  // namespace quorvantel::modules::native_dock::render
