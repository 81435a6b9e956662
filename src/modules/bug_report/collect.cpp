/*
 * Builds a bug report from the running program and the machine. build_bug_report gathers the
 * platform facts, takes the settings summary from its caller, and passes the end of the log
 * through read_log_tail and then redact_log_text, so only masked text enters the report. A log
 * that can't be read leaves that text empty. preview_of works from the finished report.
 * detect_locale_from and os_version_text hold the formatting rules and take their input as
 * arguments; their counterparts without arguments supply this machine's values.
 */
#include "modules/bug_report/collect.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <limits>
#include <system_error>

#include "json/enum.hpp"
#include "log/log.hpp"
#include "util/utf8.hpp"

namespace quorvantel::modules::bug_report {
namespace {

// Larger values stop at 4294967295 instead of wrapping round to a small number.
std::uint32_t clamp_u32(std::uint64_t v) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

// Call it straight after the failed step, since any later library call may change errno.
std::string errno_text(std::string_view step) {
  return std::string(step) + ": " + std::error_code(errno, std::generic_category()).message();
}

}  // namespace

std::string detect_locale_from(const platform::EnvLookup& env) {
  std::string value = "C";
  for (std::string_view name : {"LANG", "LC_ALL", "LC_MESSAGES"}) {
    if (auto v = env(name); v && util::is_valid_utf8(*v)) {
      value = std::move(*v);
      break;
    }
  }
  // The cut comes first, then the dashes: "de_DE.UTF-8" becomes "de_DE", then "de-DE".
  if (const auto dot = value.find('.'); dot != std::string::npos) value.resize(dot);
  for (char& c : value) {
    if (c == '_') c = '-';
  }
  return std::string(util::utf8_prefix(value, kLocaleMaxChars));
}

std::string detect_locale() { return detect_locale_from(platform::environment_text); }

std::string os_version_text(const platform::OsVersion& v) {
  std::string text;
  if (!v.os.empty() && !v.kernel.empty()) {
    text = v.os + " (kernel " + v.kernel + ")";
  } else if (!v.os.empty() || !v.kernel.empty()) {
    text = v.os.empty() ? v.kernel : v.os;
  } else {
    text = "unknown";
  }
  // Repaired before the cut, so replacement characters count towards the limit too.
  text = util::replace_invalid_utf8(text);
  return std::string(util::utf8_prefix(text, kOsVersionMaxChars));
}

std::string os_version_string() { return os_version_text(platform::os_version()); }

std::expected<std::string, std::string> read_log_tail(const std::filesystem::path& path, std::size_t max_bytes) {
  // Cleared so that an error left by earlier code is not reported as this file's.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(errno_text("open"));
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  if (length < 0) return std::unexpected(errno_text("length"));
  std::streamoff from = 0;
  // With 100 bytes in the file and a limit of 30, reading starts at byte 70; a file within the
  // limit is read from 0.
  if (static_cast<std::uint64_t>(length) > max_bytes) from = length - static_cast<std::streamoff>(max_bytes);
  in.seekg(from, std::ios::beg);
  if (!in) return std::unexpected(errno_text("seek"));
  std::string bytes(static_cast<std::size_t>(length - from), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A log that shrank meanwhile gives what was there.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  // Only bad() is tested: reaching the end early sets the eof and fail bits, which a shrunken log
  // may do without being an error.
  if (in.bad()) return std::unexpected(errno_text("read"));
  std::string text = util::replace_invalid_utf8(bytes);
  if (const auto lf = text.find('\n'); lf != std::string::npos) text.erase(0, lf + 1);
  return text;
}

PrefsSummary summarise_prefs(const preferences::Preferences& prefs, std::uint64_t stash_items) {
  PrefsSummary s;
  s.theme = std::string(json::enum_name(prefs.general.theme));
  s.reducedMotion = prefs.general.reducedMotion;
  s.stashSlotLimit = prefs.general.stashSlotLimit;
  s.stashTtlHours = prefs.general.stashTtlHours;
  s.hideBehavior = prefs.dropZone.hideBehavior == preferences::HideBehavior::peek ? "peek" : "autoHide";
  s.stashItemCount = static_cast<std::uint32_t>(stash_items);  // truncated, as documented
  return s;
}

RedactionContext machine_redaction_context() {
  RedactionContext c;
  c.home_folders = platform::home_folders();
  if (auto name = platform::account_name(); !name.empty()) c.user_names.push_back(std::move(name));
  return c;
}

BugReport build_bug_report(const shell::App& app, PrefsSummary prefs) {
  BugReport r;
  r.osPlatform = std::string(platform::os_platform());
  r.osVersion = os_version_string();

  SystemInfo info;
  // A shift by 20 turns bytes into whole mebibytes, rounding down: 8589934592 gives 8192.
  info.ramMb = platform::total_memory_bytes() >> 20;
  // This also stands when there is no main window, because the monitors are then not queried.
  info.screenCount = 1;
  // Only a failed query keeps the fallback; a listed empty set is 0 screens.
  if (app.window("main")) {
    if (const auto monitors = app.monitors()) info.screenCount = clamp_u32(monitors->size());
  }
  info.locale = detect_locale();
  r.systemInfo = std::move(info);
  r.prefs = std::move(prefs);

  std::string logs;
  if (auto folder = app.log_dir()) {
    auto tail = read_log_tail(*folder / kLogFileName, kLogTailBytes);
    if (tail) {
      logs = redact_log_text(*tail, machine_redaction_context());
    } else {
      log::debug(kTarget, "bug_report: couldn't read log tail: {}", tail.error());
    }
  }
  // Set even when nothing could be read, so the optional holds an empty text.
  r.logs = std::move(logs);
  return r;
}

BugReportPreview preview_of(const BugReport& report) {
  BugReportPreview p;
  p.mandatory = {report.appVersion, report.osPlatform, report.osVersion};
  // A part the report lacks is shown with its default values.
  p.systemInfo = report.systemInfo.value_or(SystemInfo{});
  p.prefs = report.prefs.value_or(PrefsSummary{});
  p.logs = report.logs.value_or(std::string());
  p.logRedactionCount = clamp_u32(count_redaction_markers(p.logs));
  return p;
}

}  // namespace quorvantel::modules::bug_report
