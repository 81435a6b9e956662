#pragma once
// The cheap byte checks that let the log redaction pass over lines a row cannot mask in, and
// the cutting of a log tail into the lines the rows run on. Each check may answer true for a
// line with nothing to mask, never false for one with something.

#include <cstddef>
#include <string_view>

namespace quorvantel::modules::bug_report::scan {

bool is_ascii(std::string_view text);
// Whether `text` holds `needle` (lower-case ASCII) in any ASCII letter case.
bool contains_ascii_ci(std::string_view text, std::string_view needle);

bool may_hold_aws_key(std::string_view line, bool ascii);
bool may_hold_github_token(std::string_view line, bool ascii);
bool may_hold_bearer(std::string_view line, bool ascii);
bool may_hold_jwt(std::string_view line, bool ascii);
bool may_hold_email(std::string_view line, bool ascii);
// "users" in any case ("ſ" folds to "s" as well, so a line with non-ASCII bytes always may).
bool may_hold_windows_profile(std::string_view line, bool ascii);
bool may_hold_mac_home(std::string_view line, bool ascii);
bool may_hold_linux_home(std::string_view line, bool ascii);
// A run of digits and dots with three dots.
bool may_hold_ipv4(std::string_view line, bool ascii);
// A "::" where an address may start, or a run of hex digits, colons and dots with six colons.
bool may_hold_ipv6(std::string_view line, bool ascii);

// The text cut after each line feed, except where a bearer word ends a line: its token may
// follow on the next, so those lines stay together.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  // The length of the next line, its line feed included; 0 at the end.
  std::size_t next_length();

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  bool after_bearer_word_ = false;
};

}  // namespace quorvantel::modules::bug_report::scan
