#pragma once
// Masking what could identify the user or open an account in a log tail before anyone sees
// it: access keys, tokens, e-mail addresses, this machine's home folders and account name,
// user folders in general, public IP addresses. Each hit becomes "[redacted: NAME]", NAME the
// kind of value it hid. Pure: text in, text out; any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvantel::modules::bug_report {

inline constexpr std::string_view kMarkerOpen = "[redacted: ";
// What a pattern could not finish scanning (a matching resource limit) is masked whole.
inline constexpr std::string_view kUnscannedMarker = "[redacted: UNSCANNED]";

// What is known of this machine's user: its home folders (each spelling of them is masked,
// whatever the case, separators or escaping) and account names (as whole words, any case,
// when 3 characters or longer).
struct RedactionContext {
  std::vector<std::string> home_folders;
  std::vector<std::string> user_names;
};

// The text with every row's matches masked; never fails. Bytes that are not UTF-8 come back as
// U+FFFD, since the patterns read characters.
std::string redact_log_text(std::string_view text);
std::string redact_log_text(std::string_view text, const RedactionContext& context);

// Non-overlapping occurrences of "[redacted: " from left to right.
std::size_t count_redaction_markers(std::string_view text);

}  // namespace quorvantel::modules::bug_report
