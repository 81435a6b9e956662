#pragma once
// The records of a bug report: what is collected, what the settings page reviews, what is
// uploaded and what the command answers. Optional parts that are absent are left out of every
// JSON form (the signature is computed over the same form the server receives).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/record.hpp"

namespace quorvantel::modules::bug_report {

inline constexpr std::string_view kTarget = "quorvantel_lib::modules::bug_report";
inline constexpr std::string_view kAppVersion = QV_VERSION;
inline constexpr std::size_t kLogTailBytes = 16'384;
inline constexpr std::size_t kLocaleMaxChars = 16;
inline constexpr std::size_t kOsVersionMaxChars = 128;
inline constexpr std::string_view kLogFileName = "quorvantel.log";

struct SystemInfo {
  static constexpr std::string_view json_name = "SystemInfo";
  std::string cpuArch = "x86_64";
  std::uint64_t ramMb = 0;
  std::uint32_t screenCount = 1;
  std::string locale;
  static constexpr auto json_fields() {
    using json::req;
    return std::tuple{req("cpuArch", &SystemInfo::cpuArch), req("ramMb", &SystemInfo::ramMb),
                      req("screenCount", &SystemInfo::screenCount), req("locale", &SystemInfo::locale)};
  }
  bool operator==(const SystemInfo&) const = default;
};

// No path, file name or stash content enters it.
struct PrefsSummary {
  static constexpr std::string_view json_name = "PrefsSummary";
  std::optional<std::string> theme;
  std::optional<bool> reducedMotion;
  std::optional<std::uint32_t> stashSlotLimit;
  std::optional<std::uint32_t> stashTtlHours;
  std::optional<std::string> hideBehavior;
  std::optional<std::uint32_t> stashItemCount;
  static constexpr auto json_fields() {
    using json::omit;
    using P = PrefsSummary;
    return std::tuple{omit("theme", &P::theme),
                      omit("reducedMotion", &P::reducedMotion),
                      omit("stashSlotLimit", &P::stashSlotLimit),
                      omit("stashTtlHours", &P::stashTtlHours),
                      omit("hideBehavior", &P::hideBehavior),
                      omit("stashItemCount", &P::stashItemCount)};
  }
  bool operator==(const PrefsSummary&) const = default;
};

// The collected report, and (with the unticked parts left empty) the upload's payload.
struct BugReport {
  static constexpr std::string_view json_name = "BugReport";
  std::string appVersion{kAppVersion};
  std::string osPlatform;
  std::string osVersion;
  std::optional<SystemInfo> systemInfo;
  std::optional<PrefsSummary> prefs;
  std::optional<std::string> logs;
  static constexpr auto json_fields() {
    using json::omit;
    using json::req;
    return std::tuple{req("appVersion", &BugReport::appVersion), req("osPlatform", &BugReport::osPlatform),
                      req("osVersion", &BugReport::osVersion),   omit("systemInfo", &BugReport::systemInfo),
                      omit("prefs", &BugReport::prefs),          omit("logs", &BugReport::logs)};
  }
  bool operator==(const BugReport&) const = default;
};

struct MandatoryInfo {
  static constexpr std::string_view json_name = "MandatoryInfo";
  std::string appVersion;
  std::string osPlatform;
  std::string osVersion;
  static constexpr auto json_fields() {
    using json::req;
    return std::tuple{req("appVersion", &MandatoryInfo::appVersion), req("osPlatform", &MandatoryInfo::osPlatform),
                      req("osVersion", &MandatoryInfo::osVersion)};
  }
};

// The reply of `prepare_bug_report`.
struct BugReportPreview {
  static constexpr std::string_view json_name = "BugReportPreview";
  MandatoryInfo mandatory;
  SystemInfo systemInfo;
  PrefsSummary prefs;
  std::string logs;  // empty when there is none
  std::uint32_t logRedactionCount = 0;
  static constexpr auto json_fields() {
    using json::req;
    using P = BugReportPreview;
    return std::tuple{req("mandatory", &P::mandatory), req("systemInfo", &P::systemInfo), req("prefs", &P::prefs),
                      req("logs", &P::logs), req("logRedactionCount", &P::logRedactionCount)};
  }
};

// The upload's body. `installTag` is the second half of the signing key, so the server can
// rebuild it.
struct BugUploadEnvelope {
  static constexpr std::string_view json_name = "BugUploadEnvelope";
  std::uint64_t timestamp = 0;
  std::string nonce;
  std::string hmac;
  std::string installTag;
  BugReport payload;
  static constexpr auto json_fields() {
    using json::req;
    using E = BugUploadEnvelope;
    return std::tuple{req("timestamp", &E::timestamp), req("nonce", &E::nonce), req("hmac", &E::hmac),
                      req("installTag", &E::installTag), req("payload", &E::payload)};
  }
};

// The reply of `submit_bug_report_to_browser`.
struct StagedBugReport {
  static constexpr std::string_view json_name = "StagedBugReport";
  std::string url;        // exactly as the server sent it
  std::string expiresAt;  // empty when the server sent none
  static constexpr auto json_fields() {
    using json::req;
    return std::tuple{req("url", &StagedBugReport::url), req("expiresAt", &StagedBugReport::expiresAt)};
  }
  bool operator==(const StagedBugReport&) const = default;
};

}  // namespace quorvantel::modules::bug_report
