/*
 * Reads name and port pairs from servers.txt once, on first use, and keeps them for the process.
 */
#include "support/https_servers.hpp"

#include <fstream>

namespace quorvantel::test {

const HttpsServers& https_servers() {
  static const HttpsServers servers = [] {
    HttpsServers s;
    std::ifstream in(QV_WINE_HTTPS_DIR "/servers.txt");
    std::string name;
    int port = 0;
    while (in >> name >> port) s.ports[name] = port;
    // One missing name is enough to set why_not; a missing file leaves all three out.
    if (!s.ports.contains("good") || !s.ports.contains("wrong_host") || !s.ports.contains("self_signed"))
      s.why_not = "the test run's HTTPS fixture did not start (run the tests through ctest)";
    return s;
  }();
  return servers;
}

}  // namespace quorvantel::test
