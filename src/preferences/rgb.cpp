/*
 * Converts a colour to and from its JSON array; both written forms put red, green and blue in the
 * order that read expects.
 */
#include "preferences/rgb.hpp"

#include <array>

namespace quorvantel::json {

Result<preferences::Rgb> Codec<preferences::Rgb>::read(const Value& v) {
  if (!v.is_array()) return type_error(v, expected);
  // Checked before the loop, so v[i] stays within the array and a fourth element is refused, not
  // dropped.
  if (v.size() != 3) return fail("invalid length " + std::to_string(v.size()) + ", expected an array of 3 elements");
  std::array<std::uint8_t, 3> parts{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto r = Codec<std::uint8_t>::read(v[i]);
    // The index goes into the error: for [255,"x",0] it names element 1.
    if (!r) return std::unexpected(std::move(r.error()).under_index(i));
    parts[i] = *r;
  }
  return preferences::Rgb{parts[0], parts[1], parts[2]};
}

void Codec<preferences::Rgb>::write(std::string& out, const preferences::Rgb& c) {
  out += '[';
  append_u64(out, c.red);
  out += ',';
  append_u64(out, c.green);
  out += ',';
  append_u64(out, c.blue);
  out += ']';
}

Value Codec<preferences::Rgb>::value(const preferences::Rgb& c) { return Value::array({c.red, c.green, c.blue}); }

}  // namespace quorvantel::json
