/*
 * Reads version text into numbers and identifiers and orders the results. parse_version cuts from
 * the right end of the grammar: build metadata first, then the pre-release, until just the three
 * numbers remain. The comparison relies on the parser, which refuses leading zeros in numeric
 * pre-release identifiers; a Version filled in by hand has to keep that rule too. The helpers
 * return short reasons, which parse_version wraps together with the quoted input.
 */
#include "modules/updater/semver.hpp"

#include <algorithm>
#include <charconv>


namespace quorvantel::modules::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

// Since only digits reach from_chars, its one possible failure is overflow, as with
// 18446744073709551616. "0" is accepted, "01" is not.
std::expected<std::uint64_t, std::string> number(std::string_view part, std::string_view what) {
  if (!all_digits(part)) return std::unexpected(std::string(what) + " is not a number");
  if (part.size() > 1 && part.front() == '0') return std::unexpected(std::string(what) + " has a leading zero");
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
  if (ec != std::errc() || end != part.data() + part.size()) return std::unexpected(std::string(what) + " is too large");
  return v;
}

// Dot-separated identifiers, none empty, each of [0-9A-Za-z-].
std::expected<std::vector<std::string>, std::string> identifiers(std::string_view s, std::string_view what) {
  std::vector<std::string> out;
  // "beta.1" gives "beta" and "1". A trailing dot leaves an empty rest, which the next round
  // refuses as an empty identifier.
  while (true) {
    const auto dot = s.find('.');
    const auto id = s.substr(0, dot);
    if (id.empty()) return std::unexpected("empty " + std::string(what) + " identifier");
    if (!std::all_of(id.begin(), id.end(), identifier_char))
      return std::unexpected("invalid character in " + std::string(what));
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  return out;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {
    // No leading zeros, so the longer number is the larger.
    if (a.size() != b.size()) return a.size() <=> b.size();
    // Digits of equal length sort as text just as they do by value; by the length test above, "9"
    // is already below "10".
    return a.compare(b) <=> 0;
  }
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // With equal numbers, 1.0.0 ranks above 1.0.0-rc.1. If neither side has identifiers, the loop
  // does nothing and the sizes compare equal.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  const std::size_t n = std::min(a.pre.size(), b.pre.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
  }
  // All shared identifiers are equal here, so 1.0.0-beta ranks below 1.0.0-beta.1.
  return a.pre.size() <=> b.pre.size();
}

std::expected<Version, std::string> parse_version(std::string_view text) {
  // Copied before `text` is cut down, so that errors quote the input in full.
  const std::string shown(text);
  auto fail = [&](const std::string& why) { return std::unexpected("invalid version \"" + shown + "\": " + why); };
  if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  Version v;
  // The plus must be looked for before the dash, because build metadata may contain dashes:
  // "1.2.3+a-b" has no pre-release. A second plus is refused as an invalid character.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    auto build = identifiers(text.substr(plus + 1), "build metadata");
    if (!build) return fail(build.error());
    v.build = std::string(text.substr(plus + 1));
    text = text.substr(0, plus);
  }
  // Only the first dash separates; later ones belong to the identifiers, so "1.0.0-x-y" has the
  // single identifier "x-y".
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    auto pre = identifiers(text.substr(dash + 1), "pre-release");
    if (!pre) return fail(pre.error());
    // Build metadata is not held to this rule, so "+001" passes; it takes no part in the order.
    for (const auto& id : *pre) {
      if (all_digits(id) && id.size() > 1 && id.front() == '0') return fail("pre-release number has a leading zero");
    }
    v.pre = std::move(*pre);
    text = text.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  static constexpr std::string_view names[] = {"major version", "minor version", "patch version"};
  for (int i = 0; i < 3; ++i) {
    const auto dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return fail("expected three numbers separated by dots");
    auto n = number(text.substr(0, dot), names[i]);
    if (!n) return fail(n.error());
    *parts[i] = *n;
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  return v;
}

}  // namespace quorvantel::modules::updater
