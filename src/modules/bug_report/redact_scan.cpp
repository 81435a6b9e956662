/*
 * Cheap checks that spare the redaction its costlier pattern searches. Each may_hold function
 * looks for something that every match of its pattern must contain; a true result only means the
 * pattern has to run, but a wrong false would leave a value unmasked. A change to a pattern
 * therefore needs its check looked at too. Lines cuts the text into the pieces that are masked one
 * by one, keeping a bearer word together with a token on a later line.
 */
#include "modules/bug_report/redact_scan.hpp"

namespace quorvantel::modules::bug_report::scan {
namespace {

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr bool is_word(char c) { return is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'z') || c == '_'; }
// The characters of PCRE2's \s without Unicode properties.
constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool has(std::string_view line, std::string_view what) { return line.find(what) != std::string_view::npos; }

// The longest count of `sep` in one run of characters `in_run` accepts.
template <typename InRun>
std::size_t most_in_a_run(std::string_view line, char sep, InRun in_run) {
  std::size_t best = 0, count = 0;
  for (const char c : line) {
    if (!in_run(c)) {
      count = 0;
    } else if (c == sep && ++count > best) {
      best = count;
    }
  }
  return best;
}

}  // namespace

bool is_ascii(std::string_view text) {
  unsigned char any = 0;
  // Collecting all the bits first means one test of the top bit at the end; an empty text counts
  // as ASCII.
  for (const char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// The needle must already be lower-case, as only the text's letters are folded.
bool contains_ascii_ci(std::string_view text, std::string_view needle) {
  if (needle.empty()) return true;
  if (text.size() < needle.size()) return false;
  const char first = needle.front();
  // The size test above keeps this subtraction from wrapping below zero.
  for (std::size_t i = 0, last = text.size() - needle.size(); i <= last; ++i) {
    if (lower(text[i]) != first) continue;
    std::size_t k = 1;
    while (k < needle.size() && lower(text[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

bool may_hold_aws_key(std::string_view line, bool) { return has(line, "AKIA"); }

bool may_hold_github_token(std::string_view line, bool) {
  for (std::size_t at = line.find("gh"); at != std::string_view::npos; at = line.find("gh", at + 1)) {
    // The bound covers both the letter at + 2 and the underscore at + 3.
    if (at + 3 < line.size() && std::string_view("pousr").find(line[at + 2]) != std::string_view::npos &&
        line[at + 3] == '_') {
      return true;
    }
  }
  return false;
}

// The first letter is left out because the pattern accepts both "Bearer" and "bearer".
bool may_hold_bearer(std::string_view line, bool) { return has(line, "earer"); }
bool may_hold_jwt(std::string_view line, bool) { return has(line, "eyJ"); }
bool may_hold_email(std::string_view line, bool) { return has(line, "@") || has(line, "%40"); }

bool may_hold_windows_profile(std::string_view line, bool ascii) {
  // Caseless matching in UTF mode reaches beyond ASCII (U+017F matches "s"), so a line with such
  // bytes goes to the pattern.
  return !ascii || contains_ascii_ci(line, "users");
}

bool may_hold_mac_home(std::string_view line, bool) { return has(line, "/Users/"); }
bool may_hold_linux_home(std::string_view line, bool) { return has(line, "/home/"); }

bool may_hold_ipv4(std::string_view line, bool) {
  // Four groups of digits need three dots with nothing but digits between them.
  return most_in_a_run(line, '.', [](char c) { return is_digit(c) || c == '.'; }) >= 3;
}

bool may_hold_ipv6(std::string_view line, bool) {
  // An address with "::" starts at the beginning of the run of hex digits and colons before
  // it, where nothing of a word, ":" or "." comes first.
  for (std::size_t at = line.find("::"); at != std::string_view::npos; at = line.find("::", at + 1)) {
    std::size_t start = at;
    while (start > 0 && (is_hex(line[start - 1]) || line[start - 1] == ':')) --start;
    // In "std::string" the walk back stops after "d" at the "t", a word character, so this "::" is
    // passed over; in "2001:db8::1" it reaches the start of the line.
    if (start == 0 || !(is_word(line[start - 1]) || line[start - 1] == '.')) return true;
  }
  // Without "::": eight groups, or six and an IPv4 tail.
  return most_in_a_run(line, ':', [](char c) { return is_hex(c) || c == ':' || c == '.'; }) >= 6;
}

// Returns the length of the next piece, line feed included, and moves pos_ past it. "Bearer", a
// blank line and "abc", each ended by a line feed, come back as one piece of 12 bytes.
std::size_t Lines::next_length() {
  const std::size_t start = pos_;
  std::size_t at = pos_;
  while (true) {
    const std::size_t feed = text_.find('\n', at);
    if (feed == std::string_view::npos) {
      // Without another line feed, the rest of the text is the last piece.
      pos_ = text_.size();
      return pos_ - start;
    }
    // What came before `at` was weighed at the previous line feed.
    std::size_t end = feed;
    while (end > at && is_space(text_[end - 1])) --end;
    // A blank line leaves the flag as it was, so the token may follow after several of them.
    if (end > at) after_bearer_word_ = end >= 5 && text_.substr(end - 5, 5) == "earer";
    at = feed + 1;
    if (!after_bearer_word_) {
      pos_ = at;
      return pos_ - start;
    }
  }
}

}  // namespace quorvantel::modules::bug_report::scan
