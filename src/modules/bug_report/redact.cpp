#include "modules/bug_report/redact.hpp"

#include <pcre2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "log/log.hpp"
#include "modules/bug_report/ip_address.hpp"
#include "util/utf8.hpp"

namespace quorvantel::modules::bug_report {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::modules::bug_report";

// A match the row keeps as it is (the private address ranges).
using Keep = bool (*)(std::string_view match);

struct Row {
  std::string_view name;
  std::string pattern;
  Keep keep = nullptr;
  // Texts one of which every match holds: a text with none of them skips the row's scan.
  std::vector<std::string_view> needs = {};
};

// Non-ASCII characters: user names, e-mail parts and host labels may hold them.
#define QV_NON_ASCII "\\x{80}-\\x{10FFFF}"
// A path separator as logs write it: "\", "/", or the "\\" of JSON-escaped text.
#define QV_SEP "(?:\\\\\\\\|\\\\|/)"
// A segment of a path after the user folder: stops at a separator, white space, a quote or
// one of < > | * ?.
#define QV_SEGMENT "[^\\\\/\\s\"'<>|*?]"

bool keep_ipv4(std::string_view m) { return is_private_ipv4_text(m); }
bool keep_ipv6(std::string_view m) { return !is_public_ipv6_text(m); }

// The fixed rows, in the order they are applied; the machine's own rows go around them.
std::vector<Row> fixed_rows_before_names() {
  return {
      {"AWS_ACCESS_KEY", R"(\bAKIA[A-Z0-9]{16}\b)", nullptr, {"AKIA"}},
      {"GITHUB_TOKEN", R"(\bgh[pousr]_[A-Za-z0-9]{36,}\b)", nullptr, {"gh"}},
      {"BEARER_TOKEN", R"(\b[Bb]earer\s+[A-Za-z0-9._\-+/=]{20,}\b)", nullptr, {"earer"}},
      {"JWT", R"(\beyJ[A-Za-z0-9_\-]{7,}\.[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{10,}\b)", nullptr, {"eyJ"}},
      // The local part starts where a run of its characters starts (so a non-ASCII first
      // letter is not left outside), and "%40" stands for the at sign as URLs encode it.
      {"EMAIL", "(?<![A-Za-z0-9._%+\\-" QV_NON_ASCII "])[A-Za-z0-9._%+\\-" QV_NON_ASCII
                "]+(?:@|%40)"
                "[A-Za-z0-9" QV_NON_ASCII "](?:[A-Za-z0-9\\-" QV_NON_ASCII "]{0,61}[A-Za-z0-9" QV_NON_ASCII
                "])?(?:\\.[A-Za-z0-9" QV_NON_ASCII "](?:[A-Za-z0-9\\-" QV_NON_ASCII "]{0,61}[A-Za-z0-9" QV_NON_ASCII
                "])?)+(?![A-Za-z0-9_" QV_NON_ASCII "])",
       nullptr,
       {"@", "%40"}},
      // Windows compares folder names without regard to case.
      {"USER_PATH_WIN", "[A-Za-z]:" QV_SEP "(?i:users)" QV_SEP QV_SEGMENT "+(?:" QV_SEP QV_SEGMENT "*)*", nullptr, {":"}},
      {"USER_PATH_MAC", "/Users/[A-Za-z0-9._\\-" QV_NON_ASCII "]+(?:/[^\\s\"'<>|*?]*)*", nullptr, {"/Users/"}},
      {"USER_PATH_LINUX", "/home/[A-Za-z0-9._\\-" QV_NON_ASCII "]+(?:/[^\\s\"'<>|*?]*)*", nullptr, {"/home/"}},
  };
}

std::vector<Row> fixed_rows_after_names() {
  return {
      {"IPV4_PUBLIC", R"(\b(?:\d{1,3}\.){3}\d{1,3}\b)", keep_ipv4, {"."}},
      // Candidates only; what is an address, and which ranges stay, is decided on the text.
      {"IPV6_PUBLIC",
       R"((?<![A-Za-z0-9_:.])(?:[0-9A-Fa-f]{0,4}:){2,7}(?:(?:\d{1,3}\.){3}\d{1,3}|[0-9A-Fa-f]{1,4})?)"
       R"((?:%[A-Za-z0-9_.\-]+)?(?![A-Za-z0-9_:.]))",
       keep_ipv6,
       {":"}},
  };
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

// A home folder in any spelling: each separator "\", "/" or "\\", any case, then the path's
// further segments. Folders too short to be a user's (a root, a drive) give nothing.
std::optional<std::string> home_pattern(std::string_view home) {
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
  return out;
}

std::optional<std::string> name_pattern(std::string_view name) {
  if (!util::is_valid_utf8(name) || util::utf8_prefix(name, 3).size() == name.size()) return std::nullopt;
  return "(?<![A-Za-z0-9_" QV_NON_ASCII "])(?i)" + literal(name) + "(?![A-Za-z0-9_" QV_NON_ASCII "])";
}

std::string alternatives(const std::vector<std::string>& patterns) {
  std::string out;
  for (const auto& p : patterns) {
    if (!out.empty()) out += '|';
    out += "(?:" + p + ")";
  }
  return out;
}

std::vector<Row> rows_for(const RedactionContext& context) {
  std::vector<Row> rows;
  std::vector<std::string> homes;
  for (const auto& home : context.home_folders) {
    if (auto p = home_pattern(home)) homes.push_back(std::move(*p));
  }
  if (!homes.empty()) rows.push_back({"HOME_FOLDER", alternatives(homes)});
  for (auto& row : fixed_rows_before_names()) rows.push_back(std::move(row));
  std::vector<std::string> names;
  for (const auto& name : context.user_names) {
    if (auto p = name_pattern(name)) names.push_back(std::move(*p));
  }
  if (!names.empty()) rows.push_back({"USER_NAME", alternatives(names)});
  for (auto& row : fixed_rows_after_names()) rows.push_back(std::move(row));
  return rows;
}

struct CodeFree {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* m) const { pcre2_match_context_free(m); }
};

// Bounds on one search, so a hostile line costs bounded time; hitting one masks the rest.
constexpr std::uint32_t kMatchLimit = 2'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;
constexpr std::uint32_t kHeapLimitKiB = 32 * 1024;

[[noreturn]] void pattern_fault(std::string_view name) {
  log::error(kTarget, "bug_report: redactor pattern compiles: {}", name);
  std::fprintf(stderr, "quorvantel: fatal: redactor pattern compiles (%.*s)\n", static_cast<int>(name.size()),
               name.data());
  std::abort();
}

std::string apply_row(const Row& row, const std::string& text, pcre2_match_context* limits) {
  if (!row.needs.empty() &&
      std::none_of(row.needs.begin(), row.needs.end(), [&](std::string_view n) { return text.find(n) != std::string::npos; })) {
    return text;
  }
  int error = 0;
  PCRE2_SIZE error_offset = 0;
  std::unique_ptr<pcre2_code, CodeFree> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(row.pattern.data()), row.pattern.size(), PCRE2_UTF | PCRE2_NO_UTF_CHECK,
                    &error, &error_offset, nullptr));
  if (!code) pattern_fault(row.name);
  std::unique_ptr<pcre2_match_data, MatchDataFree> match(pcre2_match_data_create_from_pattern(code.get(), nullptr));
  if (!match) pattern_fault(row.name);

  const std::string marker = std::string(kMarkerOpen) + std::string(row.name) + "]";
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  std::string out;
  std::size_t copied = 0;  // text before this is in `out`
  std::size_t from = 0;
  while (from <= text.size()) {
    const int rc = pcre2_match(code.get(), subject, text.size(), from, PCRE2_NO_UTF_CHECK, match.get(), limits);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) {
      // A limit (or any other failure): what was not scanned is not passed on.
      out.append(text, copied, from - copied);
      out += kUnscannedMarker;
      return out;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match.get());
    const std::size_t start = ov[0], end = ov[1];
    if (end <= start) {  // no row matches the empty text; never loop on one
      from = start + 1;
      while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
      continue;
    }
    const std::string_view hit(text.data() + start, end - start);
    if (row.keep == nullptr || !row.keep(hit)) {
      out.append(text, copied, start - copied);
      out += marker;
      copied = end;
    }
    from = end;
  }
  if (copied == 0 && out.empty()) return text;
  out.append(text, copied, std::string::npos);
  return out;
}

}  // namespace

std::string redact_log_text(std::string_view text) { return redact_log_text(text, RedactionContext{}); }

std::string redact_log_text(std::string_view text, const RedactionContext& context) {
  if (text.empty()) return {};
  std::string current = util::replace_invalid_utf8(text);
  std::unique_ptr<pcre2_match_context, MatchContextFree> limits(pcre2_match_context_create(nullptr));
  if (limits) {
    pcre2_set_match_limit(limits.get(), kMatchLimit);
    pcre2_set_depth_limit(limits.get(), kDepthLimit);
    pcre2_set_heap_limit(limits.get(), kHeapLimitKiB);
  }
  for (const Row& row : rows_for(context)) current = apply_row(row, current, limits.get());
  return current;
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
