// Connecting to a listener that never accepts times out with its own text.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "platform/http.hpp"

namespace quorvantel::platform::http {
namespace {

using namespace std::chrono_literals;

TEST(HttpsConnect, ConnectTimeOutWhenTheListenerNeverAccepts) {
  // A listener with a full backlog drops new handshakes, so connecting hangs.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    (void)::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers.push_back(s);
  }
  Request r;
  r.url = "https://localhost:" + std::to_string(ntohs(addr.sin_port)) + "/";
  r.connect_timeout = 1s;
  auto res = send(r);
  for (int s : fillers) ::close(s);
  ::close(listener);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().kind, ErrorKind::timeout) << res.error().message;
  EXPECT_NE(res.error().message.find("could not connect within 1 s"), std::string::npos) << res.error().message;
}

}  // namespace
}  // namespace quorvantel::platform::http
