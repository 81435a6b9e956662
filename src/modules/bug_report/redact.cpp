#include "modules/bug_report/redact.hpp"

#include <pcre2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "log/log.hpp"
#include "modules/bug_report/ip_address.hpp"
#include "modules/bug_report/redact_scan.hpp"
#include "util/utf8.hpp"

namespace quorvantel::modules::bug_report {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::modules::bug_report";

// A match the row keeps as it is (the private address ranges).
using Keep = bool (*)(std::string_view match);
// False when the row cannot mask anything in the line (`ascii`: the line has no byte above 0x7F).
using MayMatch = bool (*)(std::string_view line, bool ascii);

// Non-ASCII characters: user names, e-mail parts and host labels may hold them.
#define QV_NON_ASCII "\\x{80}-\\x{10FFFF}"
// A path separator as logs write it: "\", "/", or the "\\" of JSON-escaped text.
#define QV_SEP "(?:\\\\\\\\|\\\\|/)"
// A segment of a path after the user folder: stops at a separator, white space, a quote or
// one of < > | * ?.
#define QV_SEGMENT "[^\\\\/\\s\"'<>|*?]"

bool keep_ipv4(std::string_view m) { return is_private_ipv4_text(m); }
bool keep_ipv6(std::string_view m) { return !is_public_ipv6_text(m); }

struct CodeFree {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* m) const { pcre2_match_context_free(m); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;

[[noreturn]] void pattern_fault(std::string_view name) {
  log::error(kTarget, "bug_report: redactor pattern compiles: {}", name);
  std::fprintf(stderr, "quorvantel: fatal: redactor pattern compiles (%.*s)\n", static_cast<int>(name.size()),
               name.data());
  std::abort();
}

Code compile(std::string_view name, const std::string& pattern) {
  int error = 0;
  PCRE2_SIZE error_offset = 0;
  Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | PCRE2_NO_UTF_CHECK,
                          &error, &error_offset, nullptr));
  if (!code) pattern_fault(name);
  return code;
}

// One row of the table, compiled. A line the row's check refuses is passed over without
// running the pattern; each check lets through every line the pattern could mask in.
struct Row {
  std::string marker;
  Code code;
  Keep keep = nullptr;
  MayMatch may_match = nullptr;
  // The machine's own rows: lower-case ASCII texts one of which every match holds (whatever
  // its case); an empty one, or a line with non-ASCII bytes, is always scanned.
  std::vector<std::string> needles = {};

  bool worth_scanning(std::string_view line, bool ascii) const {
    if (may_match != nullptr) return may_match(line, ascii);
    if (!ascii) return true;
    return std::any_of(needles.begin(), needles.end(),
                       [&](const std::string& n) { return n.empty() || scan::contains_ascii_ci(line, n); });
  }
};

Row make_row(std::string_view name, const std::string& pattern, Keep keep, MayMatch may_match) {
  return {std::string(kMarkerOpen) + std::string(name) + "]", compile(name, pattern), keep, may_match};
}

// The fixed rows, in the order they are applied (the machine's own rows go around them),
// compiled once; compiled patterns may be shared between threads.
struct FixedRows {
  std::vector<Row> before_names;
  std::vector<Row> after_names;
};

const FixedRows& fixed_rows() {
  static const FixedRows rows = [] {
    FixedRows r;
    r.before_names.push_back(make_row("AWS_ACCESS_KEY", R"(\bAKIA[A-Z0-9]{16}\b)", nullptr, scan::may_hold_aws_key));
    r.before_names.push_back(
        make_row("GITHUB_TOKEN", R"(\bgh[pousr]_[A-Za-z0-9]{36,}\b)", nullptr, scan::may_hold_github_token));
    r.before_names.push_back(
        make_row("BEARER_TOKEN", R"(\b[Bb]earer\s+[A-Za-z0-9._\-+/=]{20,}\b)", nullptr, scan::may_hold_bearer));
    r.before_names.push_back(make_row("JWT", R"(\beyJ[A-Za-z0-9_\-]{7,}\.[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{10,}\b)",
                                      nullptr, scan::may_hold_jwt));
    // The local part starts where a run of its characters starts (so a non-ASCII first
    // letter is not left outside), and "%40" stands for the at sign as URLs encode it.
    r.before_names.push_back(make_row(
        "EMAIL",
        "(?<![A-Za-z0-9._%+\\-" QV_NON_ASCII "])[A-Za-z0-9._%+\\-" QV_NON_ASCII
        "]+(?:@|%40)"
        "[A-Za-z0-9" QV_NON_ASCII "](?:[A-Za-z0-9\\-" QV_NON_ASCII "]{0,61}[A-Za-z0-9" QV_NON_ASCII
        "])?(?:\\.[A-Za-z0-9" QV_NON_ASCII "](?:[A-Za-z0-9\\-" QV_NON_ASCII "]{0,61}[A-Za-z0-9" QV_NON_ASCII
        "])?)+(?![A-Za-z0-9_" QV_NON_ASCII "])",
        nullptr, scan::may_hold_email));
    // Windows compares folder names without regard to case.
    r.before_names.push_back(make_row("USER_PATH_WIN",
                                      "[A-Za-z]:" QV_SEP "(?i:users)" QV_SEP QV_SEGMENT "+(?:" QV_SEP QV_SEGMENT "*)*",
                                      nullptr, scan::may_hold_windows_profile));
    r.before_names.push_back(make_row("USER_PATH_MAC", "/Users/[A-Za-z0-9._\\-" QV_NON_ASCII "]+(?:/[^\\s\"'<>|*?]*)*",
                                      nullptr, scan::may_hold_mac_home));
    r.before_names.push_back(make_row("USER_PATH_LINUX",
                                      "/home/[A-Za-z0-9._\\-" QV_NON_ASCII "]+(?:/[^\\s\"'<>|*?]*)*", nullptr,
                                      scan::may_hold_linux_home));
    r.after_names.push_back(
        make_row("IPV4_PUBLIC", R"(\b(?:\d{1,3}\.){3}\d{1,3}\b)", keep_ipv4, scan::may_hold_ipv4));
    // Candidates only; what is an address, and which ranges stay, is decided on the text.
    r.after_names.push_back(
        make_row("IPV6_PUBLIC",
                 R"((?<![A-Za-z0-9_:.])(?:[0-9A-Fa-f]{0,4}:){2,7}(?:(?:\d{1,3}\.){3}\d{1,3}|[0-9A-Fa-f]{1,4})?)"
                 R"((?:%[A-Za-z0-9_.\-]+)?(?![A-Za-z0-9_:.]))",
                 keep_ipv6, scan::may_hold_ipv6));
    return r;
  }();
  return rows;
}

// The characters of `text` as a pattern that matches them literally.
std::string literal(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && !((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))) out += '\\';
    out += c;
  }
  return out;
}

// A needle for a literal matched without regard to case: lower-case when ASCII, empty (scan
// every line) otherwise, since case folding reaches beyond ASCII.
std::string needle_of(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) return {};
    out += static_cast<char>(u >= 'A' && u <= 'Z' ? u + 32 : u);
  }
  return out;
}

struct ContextPattern {
  std::string pattern;
  std::string needle;
};

// A home folder in any spelling: each separator "\", "/" or "\\", any case, then the path's
// further segments. Folders too short to be a user's (a root, a drive) give nothing.
std::optional<ContextPattern> home_pattern(std::string_view home) {
  if (!util::is_valid_utf8(home)) return std::nullopt;
  std::vector<std::string_view> segments;
  bool leading_separator = !home.empty() && (home.front() == '/' || home.front() == '\\');
  std::size_t named = 0;
  while (!home.empty()) {
    const std::size_t end = home.find_first_of("/\\");
    const auto segment = home.substr(0, end);
    if (!segment.empty()) {
      segments.push_back(segment);
      if (!(segment.size() == 2 && segment[1] == ':')) named += segment.size();
    }
    if (end == std::string_view::npos) break;
    home.remove_prefix(end + 1);
  }
  if (segments.empty() || named < 3) return std::nullopt;
  std::string out = "(?i)";
  if (leading_separator) out += QV_SEP;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += QV_SEP;
    out += literal(segments[i]);
  }
  out += "(?!" QV_SEGMENT ")(?:" QV_SEP QV_SEGMENT "*)*";
  // Every spelling holds each segment as written; the longest one is the rarest.
  const auto longest = *std::max_element(segments.begin(), segments.end(),
                                         [](std::string_view a, std::string_view b) { return a.size() < b.size(); });
  return ContextPattern{std::move(out), needle_of(longest)};
}

std::optional<ContextPattern> name_pattern(std::string_view name) {
  if (!util::is_valid_utf8(name) || util::utf8_prefix(name, 3).size() == name.size()) return std::nullopt;
  // Only the name is caseless: a caseless class over all of non-ASCII costs milliseconds to
  // compile, and matches the same characters.
  return ContextPattern{"(?<![A-Za-z0-9_" QV_NON_ASCII "])(?i:" + literal(name) + ")(?![A-Za-z0-9_" QV_NON_ASCII "])",
                        needle_of(name)};
}

std::optional<Row> context_row(std::string_view name, const std::vector<std::string>& values,
                               std::optional<ContextPattern> (*pattern_of)(std::string_view)) {
  std::string pattern;
  std::vector<std::string> needles;
  for (const auto& value : values) {
    auto p = pattern_of(value);
    if (!p) continue;
    if (!pattern.empty()) pattern += '|';
    pattern += "(?:" + p->pattern + ")";
    needles.push_back(std::move(p->needle));
  }
  if (pattern.empty()) return std::nullopt;
  Row row = make_row(name, pattern, nullptr, nullptr);
  row.needles = std::move(needles);
  return row;
}

// Bounds on one search, so a hostile line costs bounded time; hitting one masks the rest.
constexpr std::uint32_t kMatchLimit = 2'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;
constexpr std::uint32_t kHeapLimitKiB = 32 * 1024;

// What one call shares between its lines: the match block (its frames are kept between
// searches) and two buffers that trade places after each row.
struct Scanner {
  std::unique_ptr<pcre2_match_data, MatchDataFree> match{pcre2_match_data_create(1, nullptr)};
  std::unique_ptr<pcre2_match_context, MatchContextFree> limits{pcre2_match_context_create(nullptr)};
  std::string line, next;

  Scanner() {
    if (!match) pattern_fault("match data");
    if (limits) {
      pcre2_set_match_limit(limits.get(), kMatchLimit);
      pcre2_set_depth_limit(limits.get(), kDepthLimit);
      pcre2_set_heap_limit(limits.get(), kHeapLimitKiB);
    }
  }

  // Masks the row's matches in `line`; false when a limit stopped the search, the rest of the
  // line then masked as unscanned.
  bool apply(const Row& row) {
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(line.data());
    next.clear();
    std::size_t copied = 0;  // text before this is in `next`
    std::size_t from = 0;
    bool masked = false;
    while (from <= line.size()) {
      const int rc = pcre2_match(row.code.get(), subject, line.size(), from, PCRE2_NO_UTF_CHECK, match.get(), limits.get());
      if (rc == PCRE2_ERROR_NOMATCH) break;
      if (rc < 0) {
        // A limit (or any other failure): what was not scanned is not passed on.
        next.append(line, copied, from - copied);
        next += kUnscannedMarker;
        line.swap(next);
        return false;
      }
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match.get());
      const std::size_t start = ov[0], end = ov[1];
      if (end <= start) {  // no row matches the empty text; never loop on one
        from = start + 1;
        while (from < line.size() && (static_cast<unsigned char>(line[from]) & 0xC0) == 0x80) ++from;
        continue;
      }
      const std::string_view hit(line.data() + start, end - start);
      if (row.keep == nullptr || !row.keep(hit)) {
        next.append(line, copied, start - copied);
        next += row.marker;
        copied = end;
        masked = true;
      }
      from = end;
    }
    if (!masked) return true;
    next.append(line, copied, std::string::npos);
    line.swap(next);
    return true;
  }
};

bool has_line_feed(const std::vector<std::string>& values) {
  return std::any_of(values.begin(), values.end(), [](const std::string& v) { return v.find('\n') != v.npos; });
}

}  // namespace

std::string redact_log_text(std::string_view text) { return redact_log_text(text, RedactionContext{}); }

// Every row's matches lie within one line (only a bearer token may follow its word on a later
// line: such lines are taken together), so each line is masked on its own, row after row, as
// if the rows ran over the whole text one after the other.
std::string redact_log_text(std::string_view text, const RedactionContext& context) {
  if (text.empty()) return {};
  std::string valid;
  if (!util::is_valid_utf8(text)) {
    valid = util::replace_invalid_utf8(text);
    text = valid;
  }
  const FixedRows& fixed = fixed_rows();
  const auto homes = context_row("HOME_FOLDER", context.home_folders, home_pattern);
  const auto names = context_row("USER_NAME", context.user_names, name_pattern);
  std::vector<const Row*> rows;
  if (homes) rows.push_back(&*homes);
  for (const Row& row : fixed.before_names) rows.push_back(&row);
  if (names) rows.push_back(&*names);
  for (const Row& row : fixed.after_names) rows.push_back(&row);
  const bool whole = has_line_feed(context.home_folders) || has_line_feed(context.user_names);

  Scanner scanner;
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  scan::Lines lines(text);
  while (!text.empty()) {
    const std::size_t length = whole ? text.size() : lines.next_length();
    const std::string_view line = text.substr(0, length);
    text.remove_prefix(length);
    const bool ascii = scan::is_ascii(line);
    bool started = false;  // `scanner.line` holds the line once a row has work in it
    bool complete = true;
    for (const Row* row : rows) {
      const std::string_view current = started ? std::string_view(scanner.line) : line;
      if (!row->worth_scanning(current, ascii)) continue;
      if (!started) {
        scanner.line.assign(line);
        started = true;
      }
      if (!scanner.apply(*row)) complete = false;
    }
    if (started) {
      out += scanner.line;
    } else {
      out += line;
    }
    if (!complete) break;  // the rest of the text was masked as unscanned
  }
  return out;
}

std::size_t count_redaction_markers(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = text.find(kMarkerOpen); at != std::string_view::npos;
       at = text.find(kMarkerOpen, at + kMarkerOpen.size())) {
    ++count;
  }
  return count;
}

}  // namespace quorvantel::modules::bug_report
