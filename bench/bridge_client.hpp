#pragma once
// The test bridge's client for benches that drive the bridged build: one JSON request a line,
// answered by id.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "json/value.hpp"

namespace quorvantel::bench {

using namespace std::chrono_literals;

inline bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit,
                       std::chrono::milliseconds step = 100ms) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

// The test bridge's client: one JSON request a line, answered by id; event lines are skipped.
class Bridge {
 public:
  explicit Bridge(const std::string& path) {
    if (!wait_until([&] { return std::filesystem::exists(path); }, 120s)) return;
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Bridge() {
    if (fd_ >= 0) ::close(fd_);
  }
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  bool connected() const { return fd_ >= 0; }
  // The last command that failed, and how.
  const std::string& last_error() const { return last_error_; }

  // The reply object; none when the bridge closed.
  std::optional<json::Value> ask(json::Value request) {
    const int id = next_id_++;
    request["id"] = id;
    const std::string line = json::dump(request) + "\n";
    for (std::size_t done = 0; done < line.size();) {
      const ssize_t n = ::send(fd_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return std::nullopt;
      done += static_cast<std::size_t>(n);
    }
    for (;;) {
      std::size_t end;
      while ((end = pending_.find('\n')) == std::string::npos) {
        char chunk[4096];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        pending_.append(chunk, static_cast<std::size_t>(n));
      }
      auto reply = json::parse(std::string_view(pending_).substr(0, end));
      pending_.erase(0, end + 1);
      if (reply && reply->is_object() && reply->contains("id") && (*reply)["id"] == id) return *reply;
    }
  }

  // The command's value; none when it failed. Called as the program itself calls, not from a page.
  std::optional<json::Value> command(const std::string& name, json::Value args = json::Value::object()) {
    auto reply = ask({{"cmd", name}, {"args", std::move(args)}});
    if (!reply || !reply->value("ok", false)) {
      last_error_ = name + ": " + (reply ? json::dump(*reply) : "the bridge closed");
      return std::nullopt;
    }
    return reply->contains("value") ? (*reply)["value"] : json::Value();
  }

  // True when `body`, run in the page of `window`, gave true within the limit.
  bool page_true(const std::string& window, const std::string& body, std::chrono::seconds limit = 90s) {
    return wait_until(
        [&] {
          auto reply = ask({{"eval", body}, {"window", window}});
          return reply && reply->value("ok", false) && reply->contains("value") && (*reply)["value"] == true;
        },
        limit, 250ms);
  }

  // The windows' labels and whether each is shown.
  std::map<std::string, bool> windows() {
    std::map<std::string, bool> out;
    auto reply = ask({{"windows", true}});
    if (reply && reply->value("ok", false))
      for (const auto& w : (*reply)["value"]) out[w["label"].get<std::string>()] = w["visible"].get<bool>();
    return out;
  }

 private:
  int fd_ = -1;
  int next_id_ = 1;
  std::string pending_;
  std::string last_error_;
};

}  // namespace quorvantel::bench
