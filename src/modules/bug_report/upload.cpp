/*
 * Carries a bug report from collection to an opened review page, as a chain of two blocking tasks
 * joined by callbacks. The first task collects; its callback trims the report to the ticked parts,
 * signs it and starts the second task, which posts it. The last callback checks the reply and
 * opens the address. Each step hands on either a value or a finished error text, and the first
 * error ends the chain through `done`. The helpers take their inputs as arguments, so each can be
 * run without the chain.
 */
#include "modules/bug_report/upload.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "modules/bug_report/review_url.hpp"
#include "modules/bug_report/signature.hpp"
#include "platform/http.hpp"
#include "service_settings.hpp"
#include "shell/runtime.hpp"

namespace quorvantel::modules::bug_report {
namespace {

struct Phrase {
  int code;
  std::string_view text;
};

// status_text searches this table from the top; a code without a row, such as 306, gets the
// "<unknown status code>" text instead.
constexpr Phrase kPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// The signed envelope's text, or the signing error.
std::expected<BugUploadEnvelope, std::string> envelope_for(BugReport payload, std::string_view label,
                                                           std::string tag) {
  // Signing reads payload and tag by reference, so it has to finish before both are moved into the
  // envelope. That also makes the sent payload the very one that was signed.
  auto signature = sign_payload(payload, label, tag);
  if (!signature) return fail(std::move(signature.error()));
  return BugUploadEnvelope{signature->timestamp, std::move(signature->nonce), std::move(signature->hmac),
                           std::move(tag), std::move(payload)};
}

}  // namespace

std::string bug_stage_endpoint() {
  std::string_view origin = service_settings().webapp_origin;
  while (!origin.empty() && origin.back() == '/') origin.remove_suffix(1);
  return std::string(origin) + std::string(kBugStagePath);
}

std::string status_text(int code) {
  for (const auto& p : kPhrases) {
    if (p.code == code) return std::to_string(code) + " " + std::string(p.text);
  }
  return std::to_string(code) + " <unknown status code>";
}

std::expected<std::string, std::string> post_bug_report(std::string_view endpoint, const BugUploadEnvelope& envelope,
                                                        const PostOptions& options) {
  namespace http = platform::http;
  http::Request request;
  request.method = http::Method::post;
  request.url = std::string(endpoint);
  request.headers = {{"Content-Type", "application/json"}};
  // The body need not be in canonical form: the signature covers the payload's canonical text,
  // which the server rebuilds from what it reads.
  request.body = json::to_json(envelope);
  request.user_agent = std::string(kUserAgent);
  request.total_timeout = options.timeout;
  // Connecting gets at most 10 seconds and never more than the whole request: the default 20 s
  // gives 10 s, a 5 s timeout gives 5 s.
  request.connect_timeout = std::min<std::chrono::milliseconds>(options.timeout, std::chrono::seconds(10));
  request.stall_timeout = options.timeout;
  request.max_body_bytes = 1u << 20;
  // A redirect could carry the signed report elsewhere.
  request.redirects = http::Redirects::none;
  request.ca_file = options.ca_file;
  // Checked before sending, so a malformed request is reported as "http client" and not as a
  // network failure.
  if (auto checked = http::check_request(request); !checked) return fail("http client: " + checked.error().message);

  auto response = http::send(request);
  if (!response) return fail("network: " + http::error_text(response.error()));
  const int status = response->head.status;
  // The body is returned unread, even when empty; staged_from_reply decides whether it is a usable
  // answer.
  if (status >= 200 && status <= 299) return std::move(response->body);

  const std::string status_line = status_text(status);
  // The server's own message wins and is shown verbatim. With only an error "too_big" and status
  // 413 the text is "Server: too_big (413 Payload Too Large)". A body that does not parse, such as
  // an HTML error page, falls through to the bare status.
  if (auto reply = state::StageResponse::from_json_text(response->body)) {
    if (reply->message) return fail(*reply->message);
    if (reply->error) return fail("Server: " + *reply->error + " (" + status_line + ")");
  }
  return fail("Server returned HTTP " + status_line);
}

std::expected<BugReport, std::string> payload_for(const BugReport& report, const state::SubmitArgs& args) {
  BugReport payload;
  payload.appVersion = report.appVersion;
  payload.osPlatform = report.osPlatform;
  payload.osVersion = report.osVersion;
  if (args.includeSystemInfo) payload.systemInfo = report.systemInfo;
  if (args.includePrefs) payload.prefs = report.prefs;
  // Empty logs count as absent, so the key is left out of the JSON rather than sent as "".
  if (args.includeLogs && report.logs && !report.logs->empty()) payload.logs = report.logs;
  // The cap applies to the payload alone, without the envelope around it: 65536 bytes pass, 65537
  // do not. The message below spells the cap out as text, so it has to change together with
  // kMaxPayloadBytes.
  const std::size_t length = json::to_json(payload).size();
  if (length > kMaxPayloadBytes) {
    return fail("payload too large (" + std::to_string(length) +
                " bytes; cap is 65536). Untick the optional sections (Logs / Preferences) and try again.");
  }
  return payload;
}

std::expected<StagedBugReport, std::string> staged_from_reply(std::string_view body,
                                                              std::span<const std::string> allowed_hosts,
                                                              bool allow_http) {
  auto reply = state::StageResponse::from_json_text(body);
  if (!reply) return fail("server response not JSON: " + reply.error().text());
  // A 2xx answer may still say it failed. No status is added to the text here, since the HTTP
  // exchange itself succeeded.
  if (!reply->ok) {
    if (reply->message) return fail(*reply->message);
    if (reply->error) return fail(*reply->error);
    return fail("Unknown server error");
  }
  if (!reply->url) return fail("Server response missing url");
  // Nothing from the reply reaches the browser without passing this check; a refusal becomes the
  // command's error.
  auto url = check_review_url(*reply->url, allowed_hosts, allow_http);
  if (!url) return fail(std::move(url.error()));
  return StagedBugReport{std::move(*url), reply->expiresAt.value_or(std::string())};
}

void submit_bug_report_to_browser(SubmitContext context, state::SubmitArgs args, SubmitDone done) {
  // The tasks run after this function has returned, so the context moves to shared ownership and
  // each lambda keeps it alive with its own reference.
  auto shared = std::make_shared<SubmitContext>(std::move(context));
  auto collect = [shared] { return shared->collect(); };
  // `mutable` lets the callback move `done` and the collected parts onwards.
  shell::spawn_blocking(collect, [shared, args, done = std::move(done)](
                                     shell::JoinResult<std::pair<BugReport, std::string>> collected) mutable {
    // Every failure branch returns right after calling `done`, which keeps it to a single call.
    if (!collected) return done(fail("collect failed: " + collected.error()));
    auto payload = payload_for(collected->first, args);
    if (!payload) return done(fail(std::move(payload.error())));
    // The tag collected along with the report is used both for the key and in the envelope, so the
    // server derives the same key.
    auto envelope = envelope_for(std::move(*payload), shared->proof_label, std::move(collected->second));
    if (!envelope) return done(fail(std::move(envelope.error())));
    auto post = [shared, envelope = std::move(*envelope)] {
      return post_bug_report(shared->endpoint, envelope, shared->post);
    };
    // `done` moves into the inner callback only here, after the last outer branch that could still
    // need it.
    shell::spawn_blocking(std::move(post), [shared, done = std::move(done)](
                                               shell::JoinResult<std::expected<std::string, std::string>> posted) {
      // Two layers of result: the outer one tells whether the task itself ran through, the inner
      // one whether the post succeeded.
      if (!posted) return done(fail("dispatch: " + posted.error()));
      if (!*posted) return done(fail(std::move(posted->error())));
      auto staged = staged_from_reply(**posted, shared->review_hosts, shared->allow_http);
      if (!staged) return done(std::move(staged));
      // The report is already staged when the browser fails to open, so the error carries the
      // address and the user can still reach the page by hand.
      if (auto opened = shared->open(staged->url); !opened) {
        return done(fail("open browser: " + opened.error() + "; the review page is at " + staged->url));
      }
      done(std::move(staged));
    });
  });
}

}  // namespace quorvantel::modules::bug_report
