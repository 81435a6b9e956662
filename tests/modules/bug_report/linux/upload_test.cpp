// The signed upload against a local HTTPS server: every failure text, the request's form, no
// redirect followed, the time-out, the payload cap, and the hand-off of a checked address.

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>

#include "modules/bug_report/upload.hpp"
#include "support/image_tools.hpp"
#include "support/linux/https_server.hpp"

namespace quorvantel::modules::bug_report {
namespace {

using namespace std::chrono_literals;
using test::HttpsServer;
using test::TestCertificates;

// The Python script in the signature test below spells out the same label, since the key is
// derived from it. Change both together.
constexpr std::string_view kLabel = "quorvantel-bug-proof-v1-2026";

// Works byte by byte, so "…" becomes %E2%80%A6. Reply bodies travel inside a query, where a bare
// "&" or "%" would change what the server reads. The unsigned type keeps isalnum defined and the
// index c >> 4 within 0 to 15.
std::string url_encode(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The default log text holds a line feed, quotes and a non-ASCII character, so escaping and
// encoding are exercised on the way to the server.
BugReport sample_report(std::string logs = "started\nuser [redacted: EMAIL] \"quoted\" …\n") {
  BugReport r;
  r.osPlatform = "linux";
  r.osVersion = "Debian GNU/Linux 12 (kernel 6.1.0)";
  r.systemInfo = SystemInfo{"x86_64", 16308, 2, "de-DE"};
  r.prefs = PrefsSummary{"system", false, 20, 24, "autoHide", 4};
  r.logs = std::move(logs);
  return r;
}

// One server and one set of certificates serve the whole suite. The tests share its log file, so
// they depend on SetUp emptying it and can't run side by side in one process.
class BugUpload : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<test::ScratchDir>();
    certs_ = TestCertificates::make(dir_->path());
    // Leaving here keeps server_ null, which SetUp turns into a skip of each test instead of a
    // failure.
    if (certs_.folder.empty()) return;
    server_ = std::make_unique<HttpsServer>(certs_, "good", dir_->path() / "server.log");
  }
  static void TearDownTestSuite() {
    // The server goes first, since its log and certificates lie in the directory that is released
    // next.
    server_.reset();
    dir_.reset();
  }
  void SetUp() override {
    if (!server_ || !server_->running()) GTEST_SKIP() << "openssl or python3 missing";
    // Emptied before each test so that requests() counts only what this test sent.
    std::ofstream(log_path(), std::ios::trunc).close();
  }

  static std::filesystem::path log_path() { return dir_->path() / "server.log"; }
  // The wanted status and body are put in the address itself, so a test chooses its reply without
  // any setup on the server.
  static std::string reply_endpoint(int status, std::string_view body) {
    return server_->origin() + "/reply?status=" + std::to_string(status) + "&body=" + url_encode(body);
  }
  // The CA file makes the client accept the test certificate. With an empty path the same request
  // fails, as the network test shows.
  static PostOptions options() { return {20s, certs_.ca.string()}; }

  // The requests the server saw, one JSON line each.
  static std::vector<std::string> requests() {
    std::vector<std::string> lines;
    std::ifstream in(log_path());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  struct Outcome {
    std::expected<StagedBugReport, std::string> result;
    std::vector<std::string> opened;
  };

  // Runs the command's body against an endpoint with a given report and opener result.
  Outcome submit(std::string endpoint, state::SubmitArgs args, BugReport report = sample_report(),
                 std::expected<void, std::string> open_result = {}) {
    // Shared because the context is moved into the call while the list is still needed here
    // afterwards.
    auto opened = std::make_shared<std::vector<std::string>>();
    SubmitContext c;
    c.collect = [report] { return std::pair{report, std::string("1a2b3c4d")}; };
    c.endpoint = std::move(endpoint);
    c.post = options();
    c.proof_label = std::string(kLabel);
    c.review_hosts = {"app.quorvantel.example", "localhost", "127.0.0.1"};
    c.allow_http = false;
    c.open = [opened, open_result](const std::string& url) {
      // Recorded before the result is returned, so an attempt that fails is listed too.
      opened->push_back(url);
      return open_result;
    };
    std::promise<std::expected<StagedBugReport, std::string>> done;
    auto future = done.get_future();
    submit_bug_report_to_browser(std::move(c), args, [&done](auto r) { done.set_value(std::move(r)); });
    // The result arrives through a callback, so the test waits for it. 60 s is well above the 20 s
    // of options(), so a slow request ends as an error from the upload before this check gives up.
    EXPECT_EQ(future.wait_for(60s), std::future_status::ready);
    return {future.get(), *opened};
  }

  static inline std::unique_ptr<test::ScratchDir> dir_;
  static inline TestCertificates certs_;
  static inline std::unique_ptr<HttpsServer> server_;
};

// Timestamp, nonce and tag are fixed because post_bug_report sends the envelope as given. Tests
// that need a real signature go through submit().
BugUploadEnvelope envelope_of(BugReport payload) { return {1, "n", "h", "1a2b3c4d", std::move(payload)}; }

TEST_F(BugUpload, StatusAndBodyGiveTheDocumentedTexts) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    std::string expected;  // "ok:" + body for a success
  };
  // For an error status, "message" is used as it is, then "error" wrapped with the status, then
  // the status alone. A null message counts as absent, and a body without "ok" is not taken as a
  // reply, even if it has an "error".
  const Case cases[] = {
      {"2xx returns the body", 201, "anything", "ok:anything"},
      {"2xx empty", 200, "", "ok:"},
      {"error with message", 400, R"({"ok":false,"message":"Report rejected","error":"bad"})", "Report rejected"},
      {"error with error only", 500, R"({"ok":false,"error":"boom"})", "Server: boom (500 Internal Server Error)"},
      {"error body without ok", 500, R"({"error":"boom"})", "Server returned HTTP 500 Internal Server Error"},
      {"error body not JSON", 404, "nope", "Server returned HTTP 404 Not Found"},
      {"unknown code", 599, "", "Server returned HTTP 599 <unknown status code>"},
      {"too many requests", 429, R"({"ok":false,"message":null,"error":"slow down"})",
       "Server: slow down (429 Too Many Requests)"},
  };
  for (const auto& c : cases) {
    auto r = post_bug_report(reply_endpoint(c.status, c.body), envelope_of(sample_report()), options());
    // The prefix keeps a success apart from an error with the same text, and makes an empty
    // success visible as "ok:".
    EXPECT_EQ(r ? "ok:" + *r : r.error(), c.expected) << c.what;
  }
}

TEST_F(BugUpload, RequestCarriesTheEnvelopeAndItsHeaders) {
  auto r = post_bug_report(reply_endpoint(200, "{}"), envelope_of(sample_report()), options());
  ASSERT_TRUE(r) << r.error();
  const auto lines = requests();
  ASSERT_EQ(lines.size(), 1u);
  const auto entry = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(entry["method"], "POST");
  EXPECT_EQ(entry["headers"]["Content-Type"], "application/json");
  EXPECT_EQ(entry["headers"]["User-Agent"], "Quorvantel/" QV_VERSION " (bug-report)");
  // The body is the envelope in its written key order.
  const std::string body = entry["body"];
  // A comparison of the raw text, because parsing would hide the key order.
  EXPECT_TRUE(body.starts_with(R"({"timestamp":1,"nonce":"n","hmac":"h","installTag":"1a2b3c4d","payload":{"appVersion")"))
      << body;
}

TEST_F(BugUpload, RedirectIsAnErrorAndIsNotFollowed) {
  const std::string target = server_->origin() + "/status/200";
  auto r = post_bug_report(server_->origin() + "/redirect?code=302&to=" + url_encode(target),
                           envelope_of(sample_report()), options());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Server returned HTTP 302 Found");
  // The first request carries the target as %2Fstatus%2F200 in its query, so the plain path can
  // only appear if the redirect was followed.
  for (const auto& line : requests()) EXPECT_EQ(line.find("/status/200"), std::string::npos) << line;
}

TEST_F(BugUpload, NetworkFailuresAndTheTimeOut) {
  // Relies on nothing listening on port 1 of the local machine.
  auto refused = post_bug_report("https://127.0.0.1:1/api/app/bug-stage", envelope_of(sample_report()), options());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("network: ")) << refused.error();
  EXPECT_NE(refused.error().find(" → "), std::string::npos) << "the cause follows: " << refused.error();

  // The server is the same and would answer 200; only the CA file is left out, so the failure
  // comes from the certificate check.
  auto untrusted = post_bug_report(reply_endpoint(200, "{}"), envelope_of(sample_report()), PostOptions{20s, ""});
  ASSERT_FALSE(untrusted);
  EXPECT_TRUE(untrusted.error().starts_with("network: ")) << untrusted.error();

  // Plain http is refused under a prefix of its own, which sets it apart from a failed connection.
  auto plain = post_bug_report("http://localhost/api", envelope_of(sample_report()), options());
  ASSERT_FALSE(plain);
  EXPECT_TRUE(plain.error().starts_with("http client: ")) << plain.error();

  const auto started = std::chrono::steady_clock::now();
  auto slow = post_bug_report(server_->origin() + "/slow?delay=10", envelope_of(sample_report()), PostOptions{1s, certs_.ca.string()});
  ASSERT_FALSE(slow);
  EXPECT_TRUE(slow.error().starts_with("network: ")) << slow.error();
  // The limit is 1 s and the reply is delayed by 10. A bound of 8 s leaves slack for a busy
  // machine and still fails if the client waits for the reply.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
}

TEST_F(BugUpload, RepliesAreCheckedBeforeAnythingOpens) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    std::string error;
  };
  // The cases follow the order of the checks: JSON, "ok", "url", its parsing, then its host and
  // scheme. With a 2xx status the "error" text is given bare, without the "Server: … (status)"
  // wrapping. The http case fails although localhost is on the list, because allow_http is false.
  // The first text includes the JSON library's own wording.
  const Case cases[] = {
      {"2xx empty body", 200, "", "server response not JSON: [json.exception.parse_error.101] parse error at line 1, column 1: syntax error "
       "while parsing value - unexpected end of input; expected '[', '{', or a literal"},
      {"ok false, message and error", 200, R"({"ok":false,"message":"Try later","error":"busy"})", "Try later"},
      {"ok false, error", 200, R"({"ok":false,"error":"busy"})", "busy"},
      {"ok false, nothing", 200, R"({"ok":false})", "Unknown server error"},
      {"ok missing", 200, R"({"url":"https://localhost/r"})", "server response not JSON: missing field `ok`"},
      {"no url", 200, R"({"ok":true})", "Server response missing url"},
      {"url does not parse", 200, R"({"ok":true,"url":"not a url"})", "server URL parse: missing scheme"},
      {"untrusted host", 200, R"({"ok":true,"url":"https://evil.example/r"})",
       "Server returned a URL on an untrusted host (evil.example); aborting."},
      {"userinfo host", 200, R"({"ok":true,"url":"https://localhost@evil.example/r"})",
       "Server returned a URL on an untrusted host (evil.example); aborting."},
      {"http address", 200, R"({"ok":true,"url":"http://localhost/r"})",
       "Server returned a URL on an untrusted host (localhost); aborting."},
      {"error status", 503, R"({"ok":false,"message":"Down for maintenance"})", "Down for maintenance"},
  };
  for (const auto& c : cases) {
    auto out = submit(reply_endpoint(c.status, c.body), {true, true, true});
    ASSERT_FALSE(out.result) << c.what;
    EXPECT_EQ(out.result.error(), c.error) << c.what;
    // An address that was refused must not reach the opener, whatever the error text says.
    EXPECT_TRUE(out.opened.empty()) << c.what;
  }
}

TEST_F(BugUpload, GoodReplyOpensTheAddressExactlyAsSent) {
  // Upper case, port, query and fragment would show any rebuilding of the address from its parsed
  // parts. The host check ignores case and port, but the original string is what gets opened.
  const std::string url = "https://LOCALHOST:8443/review/abc?t=1#top";
  auto out = submit(reply_endpoint(200, R"({"ok":true,"url":")" + url + R"(","expiresAt":"2026-12-15T18:00:00Z"})"),
                    {true, true, true});
  ASSERT_TRUE(out.result) << out.result.error();
  EXPECT_EQ(out.result->url, url);
  EXPECT_EQ(out.result->expiresAt, "2026-12-15T18:00:00Z");
  EXPECT_EQ(out.opened, std::vector<std::string>{url});

  auto no_expiry = submit(reply_endpoint(200, R"({"ok":true,"url":"https://localhost/r","expiresAt":null})"),
                          {false, false, false});
  ASSERT_TRUE(no_expiry.result);
  // A null expiry is accepted and becomes an empty string.
  EXPECT_EQ(no_expiry.result->expiresAt, "");
}

TEST_F(BugUpload, AFailedOpenFailsTheCommandAndNamesTheAddress) {
  auto out = submit(reply_endpoint(200, R"({"ok":true,"url":"https://localhost/r"})"), {true, true, true}, sample_report(),
                    std::unexpected(std::string("no handler")));
  ASSERT_FALSE(out.result);
  // The server has already accepted the report at this point, so the error carries the address and
  // the page can still be reached by hand.
  EXPECT_EQ(out.result.error(), "open browser: no handler; the review page is at https://localhost/r");
}

TEST_F(BugUpload, PayloadHoldsTheTickedPartsAndTheServerCanCheckItsSignature) {
  const std::string ok = R"({"ok":true,"url":"https://localhost/r"})";
  ASSERT_TRUE(submit(reply_endpoint(200, ok), {false, false, false}).result);
  // The flags stand for system info, preferences and logs, in that order. Logs are ticked here but
  // empty, so the payload has no "logs" key.
  ASSERT_TRUE(submit(reply_endpoint(200, ok), {true, false, true}, sample_report("")).result);
  ASSERT_TRUE(submit(reply_endpoint(200, ok), {true, true, true}).result);
  // The server's side: rebuild the canonical payload and the tag, and list the payload's keys.
  const char* script = R"(import hashlib, hmac, json, sys
for line in open(sys.argv[1]):
    env = json.loads(json.loads(line)["body"].encode("latin-1"))
    canon = json.dumps(env["payload"], sort_keys=True, separators=(",", ":"), ensure_ascii=False)
    key = hashlib.sha256(b"quorvantel-bug-proof-v1-2026:" + env["installTag"].encode()).digest()
    msg = ("%d.%s." % (env["timestamp"], env["nonce"])).encode() + canon.encode()
    good = hmac.compare_digest(hmac.new(key, msg, hashlib.sha256).hexdigest(), env["hmac"])
    print(good, len(env["nonce"]), ",".join(env["payload"].keys()))
)";
  // The logged body has one character per byte, so the script's latin-1 step gives back the UTF-8
  // bytes. The script sorts the keys for the signature but lists them as they were sent. Each
  // submit() waits for its result, so the log is in the order of the calls.
  auto r = test::run_command(std::string(QV_PYTHON3) + " -c " + test::quoted(script) + " " + test::quoted(log_path().string()));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output,
            "True 32 appVersion,osPlatform,osVersion\n"
            "True 32 appVersion,osPlatform,osVersion,systemInfo\n"
            "True 32 appVersion,osPlatform,osVersion,systemInfo,prefs,logs\n");
}

TEST_F(BugUpload, PayloadCapIsInclusive) {
  BugReport base = sample_report("");
  // One character rather than none, because an empty log would be left out and the length of its
  // key would be missing from the measurement.
  base.logs = "x";
  const std::size_t one = json::to_json(*payload_for(base, {true, true, true})).size();
  // one - 1 is the payload's size without any log text. If it were 300, the log could take 65536 -
  // 300 = 65236 bytes. The filler "a" needs no escaping, so each one adds exactly one byte.
  const std::size_t logs_for_cap = kMaxPayloadBytes - (one - 1);
  const std::string ok = R"({"ok":true,"url":"https://localhost/r"})";
  auto at_cap = submit(reply_endpoint(200, ok), {true, true, true}, sample_report(std::string(logs_for_cap, 'a')));
  EXPECT_TRUE(at_cap.result) << at_cap.result.error();
  auto over = submit(reply_endpoint(200, ok), {true, true, true}, sample_report(std::string(logs_for_cap + 1, 'a')));
  ASSERT_FALSE(over.result);
  EXPECT_EQ(over.result.error(),
            "payload too large (65537 bytes; cap is 65536). Untick the optional sections (Logs / Preferences) and try "
            "again.");
  // The refused one never reached the server.
  const auto lines = requests();
  ASSERT_EQ(lines.size(), 1u);
  const std::string body = nlohmann::json::parse(lines[0])["body"];
  // The search text is 10 characters long, so this is the position of the payload's opening brace.
  const std::size_t payload_at = body.find("\"payload\":") + 10;
  // The payload is the envelope's last member, so the 1 taken off is the envelope's closing brace.
  // This shows that the cap applies to the payload alone, not to the whole body.
  EXPECT_EQ(body.size() - 1 - payload_at, kMaxPayloadBytes);
}

TEST_F(BugUpload, CollectionFailureIsReported) {
  // Built by hand because submit() has a collector that can't fail. Endpoint and post options keep
  // their defaults, since the run ends before they matter.
  SubmitContext c;
  // The exception must come back through the callback as an error with its text. If it were lost,
  // the wait below would run out.
  c.collect = []() -> std::pair<BugReport, std::string> { throw std::runtime_error("disk on fire"); };
  c.open = [](const std::string&) -> std::expected<void, std::string> { return {}; };
  std::promise<std::expected<StagedBugReport, std::string>> done;
  auto future = done.get_future();
  submit_bug_report_to_browser(std::move(c), {true, true, true}, [&done](auto r) { done.set_value(std::move(r)); });
  ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
  auto r = future.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "collect failed: ended by an exception: disk on fire");
}

}  // namespace
}  // namespace quorvantel::modules::bug_report
