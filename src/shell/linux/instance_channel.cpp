// A per-user Unix socket. The running instance listens on it; a later launch connects, writes
// its message and ends. A socket file nobody listens on is left over from a crash: removed.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "log/log.hpp"
#include "platform/thread.hpp"
#include "shell/app.hpp"
#include "shell/instance_channel.hpp"

namespace quorvantel::shell::detail {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::shell::linux";
constexpr std::size_t kMaxMessage = 64 * 1024;

std::string os_error(std::string_view what) { return fmt::format("{}: {}", what, std::strerror(errno)); }

bool same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string read_message(int fd) {
  // A client that never finishes must not hold the acceptor for long.
  timeval timeout{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string out;
  char buffer[4096];
  while (out.size() < kMaxMessage) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

class SocketChannel final : public InstanceChannel {
 public:
  SocketChannel(int fd, std::string path, std::function<void(std::string)> on_message)
      : fd_(fd), path_(std::move(path)), on_message_(std::move(on_message)) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) inode_ = st.st_ino;
    thread_ = platform::spawn_named("quorvantel-single", [this] { accept_loop(); });
  }

  ~SocketChannel() override {
    stopping_.store(true);
    ::shutdown(fd_, SHUT_RDWR);  // wakes the blocked accept
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
    // Remove the file only while it is still ours: a later instance may have replaced it.
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0 && st.st_ino == inode_) ::unlink(path_.c_str());
  }

 private:
  void accept_loop() {
    while (!stopping_.load()) {
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (stopping_.load()) break;
        log::warn(kTarget, "single instance: {}", os_error("accept"));
        break;
      }
      if (!same_user(c)) {
        ::close(c);
        continue;
      }
      // The launch is handed on before the answer, so the second process ends only once it is.
      try {
        on_message_(read_message(c));
      } catch (...) {
        log::error(kTarget, "single instance: the launch handler threw");
      }
      write_all(c, "ok");
      ::close(c);
    }
  }

  int fd_;
  std::string path_;
  ino_t inode_ = 0;
  std::function<void(std::string)> on_message_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

int unix_socket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); }

}  // namespace

std::string default_instance_endpoint(const App& app) {
  if (auto run = app.runtime_dir()) return (*run / (app.identifier() + ".sock")).string();
  const auto temp = app.temp_dir().value_or("/tmp");
  return (temp / fmt::format("{}-{}.sock", app.identifier(), getuid())).string();
}

Result<std::unique_ptr<InstanceChannel>> claim_instance(const std::string& endpoint, const std::string& message,
                                                        std::function<void(std::string)> on_message) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (endpoint.size() >= sizeof addr.sun_path) return failure(fmt::format("socket path too long: {}", endpoint));
  std::memcpy(addr.sun_path, endpoint.c_str(), endpoint.size() + 1);
  const auto* sa = reinterpret_cast<const sockaddr*>(&addr);

  // Two launches at once may both find no listener; the one that loses the bind tries again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int c = unix_socket();
    if (c < 0) return failure(os_error("socket"));
    if (::connect(c, sa, sizeof addr) == 0) {
      if (!same_user(c)) {
        ::close(c);
        return failure(fmt::format("{} belongs to another user", endpoint));
      }
      const bool sent = write_all(c, message) && ::shutdown(c, SHUT_WR) == 0;
      char ack[8];
      while (sent && ::recv(c, ack, sizeof ack, 0) > 0) {
      }
      ::close(c);
      if (!sent) log::warn(kTarget, "single instance: {}", os_error("handing over"));
      return nullptr;
    }
    const int connect_errno = errno;
    ::close(c);
    if (connect_errno == ECONNREFUSED) {
      ::unlink(endpoint.c_str());  // stale: nobody listens
    } else if (connect_errno != ENOENT) {
      errno = connect_errno;
      return failure(os_error("connect"));
    }

    const int fd = unix_socket();
    if (fd < 0) return failure(os_error("socket"));
    // Only this user may connect; the accept loop checks the peer as well.
    const int bound = ::bind(fd, sa, sizeof addr);
    if (bound == 0) ::chmod(endpoint.c_str(), 0600);
    if (bound == 0 && ::listen(fd, 8) == 0) {
      return std::make_unique<SocketChannel>(fd, endpoint, std::move(on_message));
    }
    const int bind_errno = errno;
    ::close(fd);
    if (bind_errno != EADDRINUSE) {
      errno = bind_errno;
      return failure(os_error("bind"));
    }
  }
  return failure(fmt::format("{} is busy", endpoint));
}

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = all.find('\0', start);
    out.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace quorvantel::shell::detail
