#pragma once
// Gathering a bug report: fixed facts about the program and the system, a short machine
// description, a summary of a few settings and of the stash, and the masked tail of the log.
// Nothing here fails: every fact has a fallback. It reads; it writes nothing.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "modules/bug_report/redact.hpp"
#include "modules/bug_report/report.hpp"
#include "platform/app_folders.hpp"
#include "platform/system_info.hpp"
#include "preferences/preferences.hpp"
#include "shell/app.hpp"

namespace quorvantel::modules::bug_report {

// LANG, LC_ALL, LC_MESSAGES: the first that is set (empty counts) and valid Unicode; "C" when
// none is; cut at the first ".", "_" made "-", at most 16 characters.
std::string detect_locale();
std::string detect_locale_from(const platform::EnvLookup& env);

// "{os} (kernel {kernel})", or the one that is known, or "unknown"; at most 128 characters.
std::string os_version_string();
std::string os_version_text(const platform::OsVersion& version);

// The file's last `max_bytes` bytes as UTF-8 (bad sequences replaced), without its first line
// (which a cut may have broken): everything up to and including the first line feed.
std::expected<std::string, std::string> read_log_tail(const std::filesystem::path& path, std::size_t max_bytes);

// The settings and stash figures a report may carry (all six present).
PrefsSummary summarise_prefs(const preferences::Preferences& prefs, std::uint64_t stash_items);

// This machine's home folders and account name, for the log redaction.
RedactionContext machine_redaction_context();

// The whole report, every optional part present; `prefs` comes from the core's state.
BugReport build_bug_report(const shell::App& app, PrefsSummary prefs);

// The review form of a report, with the count of masking markers in its log text.
BugReportPreview preview_of(const BugReport& report);

}  // namespace quorvantel::modules::bug_report
