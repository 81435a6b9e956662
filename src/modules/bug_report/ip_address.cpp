/*
 * Parses address texts by hand to decide which ones the log redaction keeps. The IPv4 check works
 * mostly on the text itself, while the IPv6 check first expands the text into eight 16-bit groups
 * and then compares ranges. Both sides of "::" go through groups_of, which turns a dotted IPv4
 * tail into two groups. The helpers pass string views into the caller's text, so that text must
 * outlive the call.
 */
#include "modules/bug_report/ip_address.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorvantel::modules::bug_report {
namespace {

std::optional<unsigned> decimal(std::string_view s) {
  unsigned v = 0;
  if (s.empty() || s.size() > 3) return std::nullopt;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be used up: "1a" parses as 1 but stops early and is refused.
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Empty parts are kept, so "1..2" gives three parts and an empty text gives one; the callers'
// number checks then refuse the empty ones.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

bool is_ipv4(std::string_view s) {
  const auto parts = split(s, '.');
  if (parts.size() != 4) return false;
  for (auto p : parts) {
    const auto v = decimal(p);
    if (!v || *v > 255) return false;
  }
  return true;
}

std::optional<std::uint16_t> hex_group(std::string_view s) {
  if (s.empty() || s.size() > 4) return std::nullopt;
  unsigned v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

// The groups of one side of "::" (the last may be an IPv4 tail when `tail_allowed`).
std::optional<std::vector<std::uint16_t>> groups_of(std::string_view s, bool tail_allowed) {
  std::vector<std::uint16_t> out;
  // An empty side of "::" means no groups; split would return one empty part, which hex_group
  // refuses.
  if (s.empty()) return out;
  const auto parts = split(s, ':');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (tail_allowed && i + 1 == parts.size() && parts[i].find('.') != std::string_view::npos) {
      if (!is_ipv4(parts[i])) return std::nullopt;
      std::array<unsigned, 4> b{};
      const auto octets = split(parts[i], '.');
      // Each value is present, since is_ipv4 has just accepted the same four parts.
      for (std::size_t k = 0; k < 4; ++k) b[k] = *decimal(octets[k]);
      out.push_back(static_cast<std::uint16_t>(b[0] << 8 | b[1]));
      out.push_back(static_cast<std::uint16_t>(b[2] << 8 | b[3]));
      continue;
    }
    auto g = hex_group(parts[i]);
    if (!g) return std::nullopt;
    out.push_back(*g);
  }
  return out;
}

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view s) {
  if (const auto zone = s.find('%'); zone != std::string_view::npos) {
    // A "%" with nothing after it is not a zone, so the text is refused.
    if (zone + 1 == s.size()) return std::nullopt;
    s = s.substr(0, zone);
  }
  std::array<std::uint16_t, 8> out{};
  const auto gap = s.find("::");
  if (gap == std::string_view::npos) {
    auto all = groups_of(s, true);
    if (!all || all->size() != 8) return std::nullopt;
    std::copy(all->begin(), all->end(), out.begin());
    return out;
  }
  // Searching from gap + 1 also refuses ":::", where the second pair overlaps the first.
  if (s.find("::", gap + 1) != std::string_view::npos) return std::nullopt;
  auto head = groups_of(s.substr(0, gap), false);
  auto tail = groups_of(s.substr(gap + 2), true);
  // At most 7 written groups, so "::" stands for at least one zero group.
  if (!head || !tail || head->size() + tail->size() > 7) return std::nullopt;
  std::copy(head->begin(), head->end(), out.begin());
  // The tail is aligned to the end: "2001:db8::1" fills groups 0, 1 and 7, and the zeros from the
  // initialiser remain between them.
  std::copy(tail->begin(), tail->end(), out.end() - static_cast<std::ptrdiff_t>(tail->size()));
  return out;
}

}  // namespace

bool is_private_ipv4_text(std::string_view m) {
  for (std::string_view prefix : {"10.", "127.", "192.168.", "169.254."}) {
    if (m.starts_with(prefix)) return true;
  }
  if (m == "0.0.0.0") return true;
  const auto parts = split(m, '.');
  if (parts.size() != 4 || parts[0] != "172") return false;
  const auto second = decimal(parts[1]);
  return second && *second <= 255 && *second >= 16 && *second <= 31;
}

bool is_public_ipv6_text(std::string_view text) {
  const auto a = parse_ipv6(text);
  // Text that is no address counts as not public, so the redaction leaves a clock time such as
  // "12:34:56" in the log.
  if (!a) return false;
  const bool unspecified = *a == std::array<std::uint16_t, 8>{};
  const bool loopback = *a == std::array<std::uint16_t, 8>{0, 0, 0, 0, 0, 0, 0, 1};
  // The mask keeps the top 10 bits, covering fe80 to febf; the next one keeps 7, covering fc00 to
  // fdff.
  const bool link_local = ((*a)[0] & 0xFFC0) == 0xFE80;
  const bool unique_local = ((*a)[0] & 0xFE00) == 0xFC00;
  return !(unspecified || loopback || link_local || unique_local);
}

}  // namespace quorvantel::modules::bug_report
