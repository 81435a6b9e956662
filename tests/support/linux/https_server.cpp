/*
 * Makes short-lived certificates with the openssl command, then runs a Python server as a child
 * process that uses one of them. The certificates must exist before a server is built, since only
 * their paths are passed on. The child prints its port on standard output, and that number decides
 * whether it counts as running.
 */
#include "support/linux/https_server.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/image_tools.hpp"

namespace quorvantel::test {
namespace {

bool openssl(const std::string& args) { return run_command("openssl " + args).status == 0; }

// EC keys throughout: an RSA key takes up to a second to make on a busy machine, and every
// network test process makes four.
bool make_leaf(const std::filesystem::path& dir, const std::string& name, const std::string& host, bool self_signed) {
  const std::string d = dir.string() + "/";
  const std::string ext = d + name + ".ext";
  // The extensions go into a file of their own because the signing step takes them from -extfile;
  // the request carries only the subject and the key.
  run_command("printf 'subjectAltName=DNS:" + host + "\\nbasicConstraints=CA:FALSE\\n' > " + quoted(ext));
  if (!openssl("req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=" + host + " -keyout " + quoted(d + name + ".key") +
               " -out " + quoted(d + name + ".csr")))
    return false;
  // Signing with the leaf's own key makes it its own issuer; the other branch needs ca.pem and
  // ca.key in the folder already.
  const std::string signer = self_signed ? "-signkey " + quoted(d + name + ".key")
                                         : "-CA " + quoted(d + "ca.pem") + " -CAkey " + quoted(d + "ca.key") +
                                               " -CAcreateserial";
  return openssl("x509 -req -days 2 -in " + quoted(d + name + ".csr") + " " + signer + " -extfile " + quoted(ext) +
                 " -out " + quoted(d + name + ".pem"));
}

}  // namespace

TestCertificates TestCertificates::make(const std::filesystem::path& folder) {
  const std::string d = folder.string() + "/";
  const bool ok = openssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=Quorvantel-Test-CA -addext "
                          "basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign -keyout " +
                          quoted(d + "ca.key") + " -out " + quoted(d + "ca.pem")) &&
                  make_leaf(folder, "good", "localhost", false) &&
                  make_leaf(folder, "wrong_host", "wrong.example", false) &&
                  make_leaf(folder, "self_signed", "localhost", true);
  if (!ok) return {};
  return TestCertificates{folder, folder / "ca.pem"};
}

HttpsServer::HttpsServer(const TestCertificates& certs, const std::string& name, const std::filesystem::path& log,
                         const std::filesystem::path& root) {
  int in[2];
  int out[2];
  if (::pipe(in) != 0) return;
  if (::pipe(out) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  const std::string script = QV_TEST_SUPPORT_DIR "/https/server.py";
  const std::string cert = certs.cert(name).string();
  const std::string key = certs.key(name).string();
  const std::string log_text = log.string();
  const std::string root_text = root.string();
  // The strings are built before the fork, so the child makes only system calls before the exec,
  // whatever locks other threads held at that moment.
  pid_ = ::fork();
  // The child must drop its copy of in[1], or its own standard input would never reach end of
  // file.
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[1]);
    ::close(out[0]);
    ::execl(QV_PYTHON3, "python3", script.c_str(), "--cert", cert.c_str(), "--key", key.c_str(), "--log",
             log_text.c_str(), "--root", root_text.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  stdin_fd_ = in[1];
  FILE* f = ::fdopen(out[0], "r");
  if (f != nullptr) {
    char line[32] = {};
    // Blocks until the first line or the end of the output: "43121" gives port 43121, while a
    // child that exits silently leaves port_ at 0.
    if (std::fgets(line, sizeof line, f) != nullptr) port_ = std::atoi(line);
    std::fclose(f);
  }
}

HttpsServer::~HttpsServer() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  // A failed fork leaves -1 here, and kill with -1 would signal every process the user may signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

}  // namespace quorvantel::test
