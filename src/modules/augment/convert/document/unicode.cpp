/*
 * Answers character-property questions and trims white space on UTF-8 text. ASCII is settled by
 * direct comparisons; higher code points go to range sets, built from their tables on first use
 * and then kept. Trimming decodes through next_code_point, so it drops whole white-space
 * characters rather than single bytes, and its results are views into the caller's text.
 */
#include "modules/augment/convert/document/unicode.hpp"

#include <algorithm>
#include <vector>

#include "modules/augment/convert/document/unicode_tables.hpp"

namespace quorvantel::modules::augment::convert::document {

namespace {

using unicode_tables::CodeRange;

// The database lists ranges by category; sorted once so lookups can bisect.
class RangeSet {
 public:
  explicit RangeSet(std::span<const CodeRange> ranges) : ranges_(ranges.begin(), ranges.end()) {
    std::sort(ranges_.begin(), ranges_.end(), [](const CodeRange& a, const CodeRange& b) { return a.first < b.first; });
  }
  // The last range starting at or below `c` is the only one that can hold it, given ranges that do
  // not overlap. With 0x41..0x5A and 0x61..0x7A, 0x5B gets the second as upper bound, steps back
  // to the first and fails on its end.
  bool contains(char32_t c) const {
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), static_cast<std::uint32_t>(c),
                               [](std::uint32_t v, const CodeRange& r) { return v < r.first; });
    return it != ranges_.begin() && static_cast<std::uint32_t>(c) <= std::prev(it)->last;
  }

 private:
  std::vector<CodeRange> ranges_;
};

const RangeSet& alphabetic_set() {
  static const RangeSet set(unicode_tables::alphabetic());
  return set;
}
const RangeSet& uppercase_set() {
  static const RangeSet set(unicode_tables::uppercase());
  return set;
}
const RangeSet& white_space_set() {
  static const RangeSet set(unicode_tables::white_space());
  return set;
}

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

bool is_alphabetic(char32_t c) {
  // Setting bit 0x20 folds capitals onto small letters; the neighbours stay outside, as "@" gives
  // 0x60 and "[" gives 0x7B.
  if (c < 0x80) return (c | 0x20) >= U'a' && (c | 0x20) <= U'z';
  return alphabetic_set().contains(c);
}

bool is_uppercase(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z';
  return uppercase_set().contains(c);
}

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == U' ' || (c >= 0x09 && c <= 0x0D);
  return white_space_set().contains(c);
}

// `at` must be below text.size(). The bytes E2 82 AC build up as 0x02, 0x82, 0x20AC, six bits a
// step.
char32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto b0 = static_cast<unsigned char>(text[at]);
  if (b0 < 0x80) {
    ++at;
    return b0;
  }
  std::size_t length = 0;
  char32_t c = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, c = b0 & 0x07, min = 0x10000;
  }
  // Not a lead byte, or a sequence cut off by the end of the text; moving one byte keeps the
  // callers' loops advancing.
  if (length == 0 || at + length > text.size()) {
    ++at;
    return 0xFFFD;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[at + i]);
    if (!continuation(b)) {
      ++at;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // Refuses overlong forms (C0 80 would give 0, below the two-byte minimum of 0x80), values past
  // the Unicode limit and surrogates.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++at;
    return 0xFFFD;
  }
  at += length;
  return c;
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && continuation(static_cast<unsigned char>(text[start]))) --start;
    std::size_t at = start;
    const char32_t c = next_code_point(text, at);
    // A decode that stops short of `end` means stray bytes follow: for a space and a lone 0x80 it
    // ends at 1, not 2, so nothing is trimmed.
    if (at != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_start(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t next = at;
    if (!is_white_space(next_code_point(text, next))) break;
    at = next;
  }
  return text.substr(at);
}

std::string_view trim(std::string_view text) { return trim_start(trim_end(text)); }

}  // namespace quorvantel::modules::augment::convert::document
