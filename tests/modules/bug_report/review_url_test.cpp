// Which review addresses may be opened: hosts as a browser reads them, nothing it would read
// differently, https only unless development hosts are on.

#include "modules/bug_report/review_url.hpp"

#include <gtest/gtest.h>

#include "service_settings.hpp"
#include "util/url.hpp"

namespace quorvantel::modules::bug_report {
namespace {

// Both check tests pass this list. It holds the IPv4 loopback in dotted form only and no IPv6 one,
// so a numeric spelling can match only after it is normalised, and [::1] is refused.
const std::vector<std::string> kHosts = {"app.quorvantel.example", "dev.app.quorvantel.example", "localhost",
                                         "127.0.0.1"};

// The message carries the host the check extracted, so comparing the whole text also pins how the
// address was parsed. Refusals over scheme, userinfo or whitespace use the same wording, even when
// the host named is on the list.
std::string untrusted(const std::string& host) {
  return "Server returned a URL on an untrusted host (" + host + "); aborting.";
}

TEST(ReviewUrl, HostsAreCheckedAsABrowserReadsThem) {
  struct Case {
    const char* what;
    std::string url;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {"allowed host", "https://app.quorvantel.example/r/abc?x=1", ""},
      {"upper-case allowed host", "https://APP.Quorvantel.EXAMPLE/r/abc", ""},
      {"loopback with port", "https://127.0.0.1:8443/r", ""},
      {"loopback as one number", "https://2130706433/r", ""},
      {"loopback in hex", "https://0x7f.0.0.1/r", ""},
      {"userinfo before an allowed host", "https://evil.example@app.quorvantel.example/r", untrusted("app.quorvantel.example")},
      {"allowed host as userinfo", "https://app.quorvantel.example@evil.example/r", untrusted("evil.example")},
      {"empty userinfo", "https://@app.quorvantel.example/r", untrusted("app.quorvantel.example")},
      {"backslash before the at", "https://evil.example\\@app.quorvantel.example/r", untrusted("evil.example")},
      {"suffix host", "https://app.quorvantel.example.evil.example/r", untrusted("app.quorvantel.example.evil.example")},
      {"host ending in an allowed name", "https://evilapp.quorvantel.example/r", untrusted("evilapp.quorvantel.example")},
      {"trailing dot", "https://app.quorvantel.example./r", untrusted("app.quorvantel.example.")},
      {"other ipv4", "https://127.0.0.2/r", untrusted("127.0.0.2")},
      {"ipv6 loopback", "https://[::1]/r", untrusted("[::1]")},
      {"other scheme", "ftp://app.quorvantel.example/r", untrusted("app.quorvantel.example")},
      {"javascript", "javascript:alert(1)", untrusted("alert(1)")},
      {"tab inside", "https://app.quorvantel.example/r\t/x", untrusted("app.quorvantel.example")},
      {"line break inside", "https://app.quorvantel.ex\nample/r", untrusted("app.quorvantel.example")},
      {"space inside", "https://app.quorvantel.example/a b", untrusted("app.quorvantel.example")},
      {"leading space", " https://app.quorvantel.example/", untrusted("app.quorvantel.example")},
      {"relative", "/r/abc", "server URL parse: missing scheme"},
      {"no host", "https://", "server URL parse: empty host"},
  };
  for (const auto& c : cases) {
    // Plain http is allowed here, so no refusal in the table can come from that switch being off.
    auto checked = check_review_url(c.url, kHosts, true);
    if (c.error.empty()) {
      ASSERT_TRUE(checked) << c.what << ": " << checked.error();
      // An accepted address comes back exactly as given: the upper-case host is matched without
      // regard to case but not rewritten in the result.
      EXPECT_EQ(*checked, c.url) << c.what;
    } else {
      ASSERT_FALSE(checked) << c.what;
      EXPECT_EQ(checked.error(), c.error) << c.what;
    }
  }
}

// The same address goes in twice and only the flag differs, so the refusal can come from nothing
// but the scheme.
TEST(ReviewUrl, HttpOnlyWhenAllowed) {
  EXPECT_TRUE(check_review_url("http://localhost:3000/r", kHosts, true));
  auto refused = check_review_url("http://localhost:3000/r", kHosts, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), untrusted("localhost"));
}

TEST(ReviewUrl, BuildTrustsTheWebAppHostAndDevelopmentHostsOnlyWhenOn) {
  const auto hosts = allowed_review_hosts();
  const auto& s = service_settings();
  // Must stop the test here, since front() on an empty vector is undefined.
  ASSERT_FALSE(hosts.empty());
  EXPECT_EQ(hosts.front(), util::parse_url(s.webapp_origin)->host);
  // The web app's host comes first; development hosts add three more. A given build runs just one
  // side of this choice.
  EXPECT_EQ(hosts.size(), s.dev_review_hosts ? 4u : 1u);
  EXPECT_EQ(review_allows_http(), s.dev_review_hosts);
}

}  // namespace
}  // namespace quorvantel::modules::bug_report
