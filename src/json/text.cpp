/*
 * Builds JSON text by appending to a string the caller owns, with no state kept between calls.
 * Numbers are first formatted in a stack buffer, and floats are then laid out again from their
 * scientific digits. Strings are walked from left to right, and append_string and sanitize_utf8
 * share one step for sequences, so both replace bad bytes alike. Commas, colons and brackets
 * between values are left to the caller.
 */
#include "json/text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "util/utf8.hpp"

namespace quorvantel::json {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Appends the sequence at s[i] (or U+FFFD for a bad one) and returns where the next one starts.
std::size_t append_utf8_sequence(std::string& out, std::string_view s, std::size_t i) {
  // Starts at 1 so that the index returned for a bad sequence moves on even if the call leaves it
  // untouched; the loops below end only because each step advances.
  std::size_t bad = 1;
  const std::size_t len = util::utf8_sequence(s, i, &bad);
  if (len == 0) {
    out += kReplacement;
    return i + bad;
  }
  out.append(s, i, len);
  return i + len;
}

template <class F>
void append_float(std::string& out, F v) {
  if (!std::isfinite(v)) {
    append_null(out);
    return;
  }
  // Shortest round-trip digits in scientific form, then laid out by magnitude.
  std::array<char, 64> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific);
  if (ec != std::errc{}) {
    append_null(out);
    return;
  }
  std::string_view sci(buf.data(), static_cast<std::size_t>(end - buf.data()));
  bool negative = false;
  if (!sci.empty() && sci.front() == '-') {
    negative = true;
    sci.remove_prefix(1);
  }
  const std::size_t epos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, epos)) {
    if (c != '.') digits += c;
  }
  int exp10 = 0;
  std::string_view exp_text = sci.substr(epos + 1);
  // from_chars refuses a leading plus, which would leave exp10 at 0 and print 120 as 1.2.
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  // value = 0.d1d2d3... * 10^point
  const int length = static_cast<int>(digits.size());
  // 120 arrives as 1.2e+02, so digits is 12, exp10 is 2 and point is 3.
  const int point = exp10 + 1;
  if (negative) out += '-';
  // Whole numbers: 120 has point 3 and length 2, so one zero is added before the ".0". Zero has
  // point 1 and gives 0.0; 1e16 has point 17 and falls through to the exponent form.
  if (point >= length && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    // 0.00001 has point -4 and gets four zeros here; 0.000001 has point -5 and becomes 1e-6.
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    std::array<char, 8> e{};
    // Undoes the shift made for point, since one digit now stands before the dot.
    auto [eend, eec] = std::to_chars(e.data(), e.data() + e.size(), point - 1);
    (void)eec;
    out.append(e.data(), eend);
  }
}

}  // namespace

void append_null(std::string& out) { out += "null"; }

void append_bool(std::string& out, bool v) { out += v ? "true" : "false"; }

void append_u64(std::string& out, std::uint64_t v) {
  std::array<char, 24> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  (void)ec;
  out.append(buf.data(), end);
}

void append_i64(std::string& out, std::int64_t v) {
  std::array<char, 24> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  (void)ec;
  out.append(buf.data(), end);
}

void append_f32(std::string& out, float v) { append_float(out, v); }
void append_f64(std::string& out, double v) { append_float(out, v); }

void append_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    // Runs that need no escaping go in whole.
    std::size_t plain = i;
    while (plain < s.size()) {
      const unsigned char p = static_cast<unsigned char>(s[plain]);
      // 0x7F stays plain, as JSON demands escapes only for quotes, backslashes and bytes below
      // 0x20.
      if (p < 0x20 || p >= 0x80 || p == '"' || p == '\\') break;
      ++plain;
    }
    if (plain > i) {
      out.append(s.data() + i, plain - i);
      i = plain;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      i = append_utf8_sequence(out, s, i);
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

std::string sanitize_utf8(std::string_view s) {
  std::string out;
  // Enough for well-formed text; replacements take three bytes each and may make it grow.
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) i = append_utf8_sequence(out, s, i);
  return out;
}

}  // namespace quorvantel::json
