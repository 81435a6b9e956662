#pragma once
// Local HTTPS servers for the network tests: a CA, certificates for `localhost` made by openssl
// in a scratch folder, and tests/support/https/server.py started once per certificate.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

namespace quorvantel::test {

// The certificates of one test run: `ca.pem` signs `good` (localhost) and `wrong_host`
// (another name); `self_signed` is its own issuer.
struct TestCertificates {
  std::filesystem::path folder;
  std::filesystem::path ca;
  // Makes them; an empty folder path when openssl is missing or failed.
  static TestCertificates make(const std::filesystem::path& folder);
  std::filesystem::path cert(const std::string& name) const { return folder / (name + ".pem"); }
  std::filesystem::path key(const std::string& name) const { return folder / (name + ".key"); }
};

class HttpsServer {
 public:
  // Starts the server with the certificate `name` of `certs`; `root` is served under /file/.
  HttpsServer(const TestCertificates& certs, const std::string& name, const std::filesystem::path& log,
              const std::filesystem::path& root = {});
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  bool running() const { return port_ != 0; }
  int port() const { return port_; }
  // "https://localhost:PORT"
  std::string origin() const { return "https://localhost:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
};

}  // namespace quorvantel::test
