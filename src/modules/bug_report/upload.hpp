#pragma once
// Sending a bug report on to the browser: the report is collected afresh, the parts the user
// ticked are kept, the payload is signed and posted to the web app, which stages it and answers
// with a review page's address; that address is checked and opened in the default browser,
// where the user reviews, edits and finally sends the report.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/bug_report/browser.hpp"
#include "modules/bug_report/report.hpp"
#include "state/payloads.hpp"

namespace quorvantel::modules::bug_report {

inline constexpr std::size_t kMaxPayloadBytes = 65'536;
inline constexpr std::string_view kBugStagePath = "/api/app/bug-stage";
inline constexpr std::string_view kUserAgent = "Quorvantel/" QV_VERSION " (bug-report)";
inline constexpr std::chrono::milliseconds kUploadTimeout = std::chrono::seconds(20);

// The web app's origin without trailing "/", then "/api/app/bug-stage".
std::string bug_stage_endpoint();

// "404 Not Found"; "599 <unknown status code>" for a code without a standard phrase.
std::string status_text(int code);

struct PostOptions {
  std::chrono::milliseconds timeout = kUploadTimeout;
  std::string ca_file;  // empty: the system's trust store
};

// Blocking. The response body of a 2xx answer, or the error text (redirects are not followed:
// a 3xx is an error status).
std::expected<std::string, std::string> post_bug_report(std::string_view endpoint, const BugUploadEnvelope& envelope,
                                                        const PostOptions& options = {});

// The payload: the mandatory facts, and each optional part when ticked (logs only when there
// are some); "payload too large (...)" when its compact text is above the cap.
std::expected<BugReport, std::string> payload_for(const BugReport& report, const state::SubmitArgs& args);

// Steps after a 2xx answer: the body read as the service's answer and its address checked.
std::expected<StagedBugReport, std::string> staged_from_reply(std::string_view body,
                                                              std::span<const std::string> allowed_hosts,
                                                              bool allow_http);

// What the command needs from the program; tests give their own.
struct SubmitContext {
  // Blocking: the whole report and the installation tag.
  std::function<std::pair<BugReport, std::string>()> collect;
  std::string endpoint;
  PostOptions post;
  std::string proof_label;
  std::vector<std::string> review_hosts;
  bool allow_http = false;
  OpenUrl open;
};

using SubmitDone = std::function<void(std::expected<StagedBugReport, std::string>)>;

// The command's body: collection and post each on the blocking pool, one after the other;
// `done` is called exactly once, on a runtime worker.
void submit_bug_report_to_browser(SubmitContext context, state::SubmitArgs args, SubmitDone done);

}  // namespace quorvantel::modules::bug_report
