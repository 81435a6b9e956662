// What the HTTP client checks before anything goes on the wire, and failures it names
// without a server (these run on both targets).

#include "platform/http.hpp"

#include <gtest/gtest.h>

namespace quorvantel::platform::http {
namespace {

TEST(HttpRequestCheck, RefusesWhatCouldChangeTheRequest) {
  struct Case {
    const char* what;
    std::string url;
    Header header;
    bool ok;
  };
  const Case cases[] = {
      {"plain", "https://localhost/x", {"X-A", "b"}, true},
      {"upper-case scheme", "HTTPS://localhost/x", {"X-A", "b"}, true},
      {"http", "http://localhost/x", {"X-A", "b"}, false},
      {"file", "file:///etc/passwd", {"X-A", "b"}, false},
      {"scheme only", "https://", {"X-A", "b"}, false},
      {"line break in the address", "https://localhost/x\r\nHost: evil", {"X-A", "b"}, false},
      {"line break in a value", "https://localhost/x", {"X-A", "b\r\nX-Evil: 1"}, false},
      {"colon in a name", "https://localhost/x", {"X-A:", "b"}, false},
      {"empty name", "https://localhost/x", {"", "b"}, false},
      {"empty value", "https://localhost/x", {"X-A", ""}, true},
  };
  for (const auto& c : cases) {
    Request r;
    r.url = c.url;
    r.headers = {c.header};
    auto checked = check_request(r);
    EXPECT_EQ(checked.has_value(), c.ok) << c.what;
    if (!checked) {
      EXPECT_EQ(checked.error().kind, ErrorKind::invalid_request) << c.what;
    }
    if (!c.ok) {
      auto sent = send(r);
      ASSERT_FALSE(sent) << c.what;
      EXPECT_EQ(sent.error().kind, ErrorKind::invalid_request) << c.what;
    }
  }
}

TEST(HttpResponseHead, HeaderLookupIgnoresCase) {
  ResponseHead h;
  h.headers = {{"Content-Type", "a"}, {"content-type", "b"}, {"X-Y", ""}};
  EXPECT_EQ(h.header("CONTENT-TYPE"), "a");
  EXPECT_EQ(h.header("x-y"), "");
  EXPECT_FALSE(h.header("Location"));
}

TEST(HttpSend, NothingListeningIsAConnectError) {
  Request r;
  // Port 1 on the loopback address: refused at once.
  r.url = "https://127.0.0.1:1/";
  r.connect_timeout = std::chrono::seconds(5);
  auto res = send(r);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().kind, ErrorKind::connect) << res.error().message;
  EXPECT_FALSE(res.error().message.empty());
}

}  // namespace
}  // namespace quorvantel::platform::http
