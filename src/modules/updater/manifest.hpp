#pragma once
// The update service's answer: which version is offered, its notes and date, and for this
// computer the package address and its signature. Either a "platforms" object keyed by
// "{os}-{arch}[-{installer kind}]" or "url" and "signature" at the top level.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/updater/semver.hpp"

namespace quorvantel::modules::updater {

struct Release {
  Version version;
  std::string version_text;         // as the manifest wrote it
  std::optional<std::string> notes;
  std::optional<std::string> date;  // "2025-03-01 12:00:00 +00:00"
  std::string url;
  std::string signature;
};

// The platform keys in the order they are looked up: with the installer kind (when the build
// knows it), then without.
std::vector<std::string> platform_keys(std::string_view os, std::string_view arch, std::string_view installer_kind);

std::expected<Release, std::string> parse_manifest(std::string_view text, const std::vector<std::string>& keys);

// An RFC 3339 date-time as the date, the time of day and the UTC offset separated by blanks
// ("2025-03-01T12:00:00Z" gives "2025-03-01 12:00:00 +00:00"); the error gives the reason.
std::expected<std::string, std::string> display_date(std::string_view rfc3339);

}  // namespace quorvantel::modules::updater
