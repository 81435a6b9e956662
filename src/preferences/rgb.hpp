#pragma once
// A colour of the settings tree: red, green, blue. In JSON an array of exactly three
// integers 0 to 255 ([255,128,0]); an unset colour is a std::optional<Rgb> written as null.

#include <cstdint>
#include <string>

#include "json/codec.hpp"

namespace quorvantel::preferences {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

}  // namespace quorvantel::preferences

namespace quorvantel::json {

template <>
struct Codec<preferences::Rgb> {
  static constexpr std::string_view expected = "an array of three u8 (red, green, blue)";
  static Result<preferences::Rgb> read(const Value& v);
  static void write(std::string& out, const preferences::Rgb& c);
  static Value value(const preferences::Rgb& c);
};

}  // namespace quorvantel::json
