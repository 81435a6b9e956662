// The HTTPS client against local servers: trust, time-outs, the body cap, redirects, sinks.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/http.hpp"
#include "support/https_servers.hpp"

namespace quorvantel::platform::http {
namespace {

using namespace std::chrono_literals;

// Gives the tests one set of local servers and, through get(), a request that a test may still
// adjust before it calls send().
class HttpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp also keeps the test body from running, so the bodies use the servers
    // without asking again whether they are ready.
    if (!servers().ready()) GTEST_SKIP() << servers().why_not;
  }

  static const test::HttpsServers& servers() { return test::https_servers(); }

  // The path is appended to the origin as it stands, so it has to start with a slash and may carry
  // a query.
  static Request get(const std::string& path) {
    Request r;
    r.url = servers().origin("good") + path;
    r.ca_file = servers().ca_file;
    return r;
  }
};

// The bytes that /bytes/N is expected to send. The period of 251 does not divide 1000, so chunks
// of 1000 start at different values (byte 1000 is 1000 % 251 = 247, not 0) and a lost or swapped
// chunk shows in the comparison.
std::string pattern_bytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
  return s;
}

// What failed comes with why: the library's or the system's reason, joined for people by " → ".
TEST(HttpErrors, ARefusedConnectionCarriesItsCause) {
  Request r;
  r.url = "https://127.0.0.1:1/";
  // Only an upper bound: a refusal on loopback comes back at once, long before it.
  r.connect_timeout = 5s;
  const auto res = send(r);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().kind, ErrorKind::connect) << res.error().message;
  ASSERT_FALSE(res.error().causes.empty()) << res.error().message;
  // The expected text joins the message with the first cause alone, so a further joined cause
  // would fail here.
  EXPECT_EQ(error_text(res.error()), res.error().message + " → " + res.error().causes.front());
}

TEST_F(HttpsTest, TrustFollowsTheGivenCaAndTheHostName) {
  struct Case {
    const char* what;
    const char* server;
    bool with_ca;
    bool ok;
  };
  // Under wine the system store holds the test CA.
  const bool system_trusts_it = servers().ca_file.empty();
  // The last two rows are given the CA file and must still fail: a CA adds an issuer to trust, but
  // it switches off neither the chain check nor the host name check.
  const Case cases[] = {
      {"signed by the test CA", "good", true, true},
      {"system store only", "good", false, system_trusts_it},
      {"self-signed", "self_signed", true, false},
      {"for another host", "wrong_host", true, false},
  };
  for (const auto& c : cases) {
    Request r;
    r.url = servers().origin(c.server) + "/status/200";
    if (c.with_ca) r.ca_file = servers().ca_file;
    auto res = send(r);
    EXPECT_EQ(res.has_value(), c.ok) << c.what;
    // Branches on the real result, not on c.ok, so a wrong row is reported without reading a value
    // or an error that is not there.
    if (res) {
      EXPECT_EQ(res->head.status, 200);
      EXPECT_EQ(res->body, "status 200");
    } else {
      EXPECT_EQ(res.error().kind, ErrorKind::tls) << c.what << ": " << res.error().message;
    }
  }
}

TEST_F(HttpsTest, SendsMethodHeadersBodyAndUserAgent) {
  Request r = get("/echo");
  r.method = Method::post;
  // The length is spelled out because the second byte is NUL; built from the bare literal, the
  // string would end after "a".
  r.body = std::string("a\0b{}", 5);
  r.user_agent = "quorvantel-test/1";
  r.headers = {{"X-Quorvantel-Channel", "beta"}, {"X-Empty", ""}};
  auto res = send(r);
  ASSERT_TRUE(res) << res.error().message;
  const auto echo = nlohmann::json::parse(res->body);
  EXPECT_EQ(echo["method"], "POST");
  EXPECT_EQ(echo["body"], std::string("a\0b{}", 5));
  EXPECT_EQ(echo["headers"]["X-Quorvantel-Channel"], "beta");
  EXPECT_EQ(echo["headers"]["X-Empty"], "");
  EXPECT_EQ(echo["headers"]["User-Agent"], "quorvantel-test/1");
  // Asked for in lower case on purpose: HTTP header names do not depend on case.
  EXPECT_EQ(res->head.header("content-type"), "application/json");
}

TEST_F(HttpsTest, StatusesOutside2xxAreResponses) {
  // An error means that no response was obtained. A 404 or 500 arrives as a value, and the caller
  // has to look at the status.
  for (int status : {204, 404, 500}) {
    auto res = send(get("/status/" + std::to_string(status)));
    ASSERT_TRUE(res) << res.error().message;
    EXPECT_EQ(res->head.status, status);
  }
}

TEST_F(HttpsTest, SinkGetsTheHeadFirstThenEveryByteInOrder) {
  // The second query makes the server leave out the length, so the sink has to work with and
  // without an announced size.
  for (const char* query : {"?chunk=1000", "?chunk=1000&nolength=1"}) {
    std::string got;
    int heads = 0;
    std::optional<std::uint64_t> announced;
    Sink sink{[&](const ResponseHead& h) -> std::expected<void, std::string> {
                // Still empty here means that no chunk came before the head; the counter then
                // shows that the head came once.
                EXPECT_TRUE(got.empty());
                ++heads;
                announced = h.content_length;
                return {};
              },
              [&](std::string_view chunk) -> std::expected<void, std::string> {
                got.append(chunk);
                return {};
              }};
    auto res = send(get(std::string("/bytes/300000") + query), &sink);
    ASSERT_TRUE(res) << res.error().message;
    EXPECT_EQ(heads, 1);
    // With a sink the bytes go there only, and the response's own body stays empty.
    EXPECT_TRUE(res->body.empty());
    EXPECT_EQ(got, pattern_bytes(300000)) << query;
    EXPECT_EQ(announced.has_value(), std::string_view(query).find("nolength") == std::string_view::npos);
  }
}

TEST_F(HttpsTest, SinkRefusalStopsTheTransferWithItsText) {
  // The head callback may be null; the sink then takes only chunks.
  Sink sink{nullptr, [](std::string_view) -> std::expected<void, std::string> {
              return std::unexpected("disk full");
            }};
  auto res = send(get("/bytes/100000"), &sink);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().kind, ErrorKind::sink);
  // The sink's text comes out unchanged, with no prefix, so a caller can show it as it is.
  EXPECT_EQ(res.error().message, "disk full");
}

TEST_F(HttpsTest, BodyCapRefusesAnnouncedAndActualLength) {
  struct Case {
    const char* path;
    std::uint64_t cap;
    bool ok;
  };
  // The cap is inclusive: 1000 bytes pass a cap of 1000 and 1001 do not. Without an announced
  // length the excess shows only while bytes are being counted.
  const Case cases[] = {
      {"/bytes/1000", 1000, true},
      {"/bytes/1001", 1000, false},            // announced
      {"/bytes/1001?nolength=1", 1000, false},  // counted
      {"/announce/999999999", 1000, false},     // refused before the body
  };
  for (const auto& c : cases) {
    Request r = get(c.path);
    r.max_body_bytes = c.cap;
    int chunks = 0;
    Sink sink{nullptr, [&](std::string_view) -> std::expected<void, std::string> {
                ++chunks;
                return {};
              }};
    auto res = send(r, &sink);
    EXPECT_EQ(res.has_value(), c.ok) << c.path;
    if (!res) {
      EXPECT_EQ(res.error().kind, ErrorKind::too_large) << c.path << ": " << res.error().message;
      // Checked for this row alone: when the length is only counted, chunks may reach the sink
      // before the cap is passed.
      if (std::string_view(c.path).starts_with("/announce")) {
        EXPECT_EQ(chunks, 0);
      }
    }
  }
}

TEST_F(HttpsTest, TimeOutsNameTheirKind) {
  struct Case {
    const char* path;
    std::chrono::milliseconds total, stall;
    const char* names;
  };
  // A limit of 0ms is off. The first two rows have no total limit and must end through the stall
  // limit; the third has no stall limit and must end through the total one.
  const Case cases[] = {
      {"/stall?after=100&for=5", 0ms, 1000ms, "no data received for 1 s"},
      {"/slow?delay=5", 0ms, 1000ms, "no data received for 1 s"},
      {"/stall?after=100&for=3", 1000ms, 0ms, "did not end within 1 s"},
  };
  for (const auto& c : cases) {
    Request r = get(c.path);
    r.total_timeout = c.total;
    r.stall_timeout = c.stall;
    // 1 GiB, far above what arrives in a second or so, so that too_large cannot come before the
    // time-out.
    r.max_body_bytes = 1u << 30;
    auto res = send(r);
    ASSERT_FALSE(res) << c.path;
    EXPECT_EQ(res.error().kind, ErrorKind::timeout) << c.path;
    EXPECT_NE(res.error().message.find(c.names), std::string::npos) << res.error().message;
  }
}

TEST_F(HttpsTest, RedirectsFollowOnlyHttpsAndAtMostFive) {
  const std::string back = servers().origin("good");
  struct Case {
    std::string path;
    Redirects mode;
    int status;  // 0: an error of kind redirect
    std::string body;
  };
  // Five hops arrive and the sixth is an error. With Redirects::none the 302 itself is the
  // response. The last row points plain http at the HTTPS port: following it would fail too, but
  // the expected kind shows that it was refused as a redirect.
  const Case cases[] = {
      {"/hops/5", Redirects::follow_https, 200, "arrived"},
      {"/hops/6", Redirects::follow_https, 0, ""},
      {"/hops/1", Redirects::none, 302, ""},
      {"/redirect?to=" + back + "/status/200&code=301", Redirects::follow_https, 200, "status 200"},
      {"/redirect?to=http://localhost:" + std::to_string(servers().port("good")) + "/status/200", Redirects::follow_https, 0,
       ""},
  };
  for (const auto& c : cases) {
    Request r = get(c.path);
    r.redirects = c.mode;
    auto res = send(r);
    if (c.status == 0) {
      ASSERT_FALSE(res) << c.path;
      EXPECT_EQ(res.error().kind, ErrorKind::redirect) << c.path << ": " << res.error().message;
    } else {
      ASSERT_TRUE(res) << c.path << ": " << res.error().message;
      EXPECT_EQ(res->head.status, c.status) << c.path;
      EXPECT_EQ(res->body, c.body) << c.path;
    }
  }
}

}  // namespace
}  // namespace quorvantel::platform::http
