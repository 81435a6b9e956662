#pragma once
// The local HTTPS servers of the network tests, one per certificate: "good" (localhost, signed
// by the test CA), "wrong_host" (signed by it for another name) and "self_signed". On Linux the
// test process starts them and the client is given the CA; under wine a fixture of the test
// run started them and put the CA into the prefix's Root store, which the client then trusts.

#include <map>
#include <string>

namespace quorvantel::test {

struct HttpsServers {
  std::string why_not;  // empty when the servers run
  std::string ca_file;  // the CA to pass the client; empty when the system store holds it
  std::map<std::string, int> ports;

  bool ready() const { return why_not.empty(); }
  int port(const std::string& name) const { return ports.at(name); }
  // "https://localhost:PORT"
  std::string origin(const std::string& name) const { return "https://localhost:" + std::to_string(port(name)); }
};

// Started (Linux) or found (wine) once per test process.
const HttpsServers& https_servers();

}  // namespace quorvantel::test
