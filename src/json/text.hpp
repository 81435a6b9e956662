#pragma once
// The compact JSON text writer's primitives. They never throw and always produce valid
// JSON: bytes that are not UTF-8 become U+FFFD, and a float that is not finite becomes null.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvantel::json {

void append_null(std::string& out);
void append_bool(std::string& out, bool v);
void append_u64(std::string& out, std::uint64_t v);
void append_i64(std::string& out, std::int64_t v);

// Shortest decimal that reads back as the same float of that width, with ".0" on whole
// numbers (120.0) and an exponent only for very large or small magnitudes (1e20, 1.5e-7).
void append_f32(std::string& out, float v);
void append_f64(std::string& out, double v);

// A quoted, escaped JSON string; ill-formed UTF-8 is replaced, one U+FFFD per maximal bad sequence.
void append_string(std::string& out, std::string_view s);

// The UTF-8 text with every ill-formed sequence replaced by U+FFFD.
std::string sanitize_utf8(std::string_view s);

}  // namespace quorvantel::json
