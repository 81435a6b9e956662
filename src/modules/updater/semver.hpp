#pragma once
// Semantic Versioning 2.0.0: reading "1.2.3-beta.1+build.5" (an optional leading "v" allowed)
// and ordering by precedence, where build metadata does not count.

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvantel::modules::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers; empty for a release
  std::string build;             // kept for display, ignored by the order

  // Precedence: numbers first, then a release above its pre-releases, then the pre-release
  // identifiers one by one (numeric below alphanumeric, numbers by value, text by bytes,
  // a shorter list below a longer one it begins).
  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
  friend bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }
};

// The error says what is wrong.
std::expected<Version, std::string> parse_version(std::string_view text);

}  // namespace quorvantel::modules::updater
