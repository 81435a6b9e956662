/*
 * Starts three local servers on the first call and hands every caller the same result. A failure
 * is remembered too, so later calls return the same why_not without trying again.
 */
#include "support/https_servers.hpp"

#include <memory>
#include <vector>

#include "support/image_tools.hpp"
#include "support/linux/https_server.hpp"

namespace quorvantel::test {

const HttpsServers& https_servers() {
  // Kept to the end of the process; the servers end when it closes their input.
  static auto* dir = new ScratchDir;
  // HttpsServer can be neither copied nor moved, so the growing vector holds pointers.
  static std::vector<std::unique_ptr<HttpsServer>> running;
  static const HttpsServers servers = [] {
    HttpsServers s;
    const auto certs = TestCertificates::make(dir->path());
    if (certs.folder.empty()) {
      s.why_not = "openssl missing or failed";
      return s;
    }
    s.ca_file = certs.ca.string();
    for (const char* name : {"good", "wrong_host", "self_signed"}) {
      auto& server = running.emplace_back(
          std::make_unique<HttpsServer>(certs, name, dir->path() / (std::string(name) + ".log")));
      if (!server->running()) {
        s.why_not = "python3 missing or the server did not start";
        // Servers started earlier keep their entries: if wrong_host fails, ports holds good alone.
        return s;
      }
      s.ports[name] = server->port();
    }
    return s;
  }();
  return servers;
}

}  // namespace quorvantel::test
