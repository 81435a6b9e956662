/*
 * Lets a socket client drive the running application. When the app reports ready, the plugin opens
 * a listening socket and a detached thread accepts clients; one more thread per client reads lines
 * and turns each into a router command, an event subscription, a window query, a close or a page
 * script. Replies can come from callbacks that outlive the client, so those callbacks hold a weak
 * reference to the connection, and every line leaves through one locked send. The client's thread
 * holds the strong reference; the descriptor closes when the last one goes.
 */
#include "bridge_plugin.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "json/codec.hpp"
#include "json/value.hpp"
#include "log/log.hpp"
#include "platform/thread.hpp"
#include "shell/app.hpp"
#include "shell/linux/page_script.hpp"
#include "util/base64.hpp"

namespace quorvantel::testing {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::test_bridge";

// The result carries its own quotes and escapes, so callers splice it straight after a colon.
std::string json_text(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

std::string decode_base64(std::string_view text) {
  const auto bytes = util::base64_decode(text);
  return {bytes.begin(), bytes.end()};
}

// One client: lines written whole under a lock; a closed peer makes writes fail quietly.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(int fd, shell::App app) : fd_(fd), app_(std::move(app)) {}
  ~Connection() { ::close(fd_); }

  void serve() {
    std::string pending;
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n <= 0) break;
      pending.append(chunk, static_cast<std::size_t>(n));
      // One read may bring several lines or part of one: after "a\nb" the line "a" is handled and
      // "b" waits in pending for its newline. Text left without a newline when the client hangs up
      // is dropped.
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!line.empty()) handle(line);
      }
    }
    // Set before the listeners are removed, so an event that fires in between writes nothing.
    // Replies still outstanding are dropped as well, so a client must keep its sending side open
    // until it has them.
    closed_ = true;
    for (auto id : listeners_) app_.unlisten(id);
  }

 private:
  void send(const std::string& line) {
    if (closed_) return;
    std::lock_guard lock(write_mutex_);
    std::string out = line + "\n";
    for (std::size_t done = 0; done < out.size();) {
      // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE, which ends the process
      // by default. A short write goes on from done, still under the lock, so no other line can
      // land in the middle.
      const ssize_t n = ::send(fd_, out.data() + done, out.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  // The value must already be JSON text, since it is spliced in unquoted. An empty one leaves the
  // "value" key out.
  void ok(const std::string& id, std::string_view value = {}) {
    send("{\"id\":" + id + ",\"ok\":true" + (value.empty() ? "" : ",\"value\":" + std::string(value)) + "}");
  }
  void error(const std::string& id, std::string_view text) {
    send("{\"id\":" + id + ",\"ok\":false,\"error\":" + json_text(text) + "}");
  }

  void handle(const std::string& line) {
    auto parsed = json::parse(line);
    if (!parsed || !parsed->is_object()) return send("{\"id\":null,\"ok\":false,\"error\":\"not a JSON object\"}");
    const json::Value& request = *parsed;
    // The id is echoed as JSON: 7 comes back as 7, and a string keeps its quotes. A request
    // without an id is answered with null.
    const std::string id = request.contains("id") ? json::dump(request["id"]) : "null";
    // The first matching key decides, so a request with both "cmd" and "listen" runs as a command
    // and registers nothing.
    if (request.contains("cmd") && request["cmd"].is_string()) return command(id, request);
    if (request.contains("listen") && request["listen"].is_string()) {
      const std::string event = request["listen"];
      std::weak_ptr<Connection> self = weak_from_this();
      listeners_.push_back(app_.listen(event, [self, event](const shell::Event& e) {
        if (auto conn = self.lock()) conn->send("{\"event\":" + json_text(e.name) + ",\"payload\":" + e.payload + "}");
      }));
      return ok(id);
    }
    if (request.contains("windows")) return ok(id, windows());
    if (request.contains("eval") && request["eval"].is_string()) {
      const std::string label =
          request.contains("window") && request["window"].is_string() ? request["window"].get<std::string>() : "main";
      std::weak_ptr<Connection> self = weak_from_this();
      // The answer arrives through the callback, so the reader need not wait for it and a later
      // request may be answered first.
      shell::linux_gtk::run_page_script(app_, label, request["eval"].get<std::string>(),
                                        [self, id](shell::Result<std::string> r) {
                                          auto conn = self.lock();
                                          if (!conn) return;
                                          if (r) conn->ok(id, *r);
                                          else conn->error(id, r.error());
                                        });
      return;
    }
    if (request.contains("close") && request["close"].is_string()) {
      auto window = app_.window(request["close"].get<std::string>());
      if (!window) return error(id, "no such window");
      if (auto closed = window->close(); !closed) return error(id, closed.error());
      return ok(id);
    }
    error(id, "unknown request");
  }

  void command(const std::string& id, const json::Value& request) {
    shell::CommandInvocation call;
    call.name = request["cmd"].get<std::string>();
    if (request.contains("window") && request["window"].is_string()) call.window = request["window"].get<std::string>();
    // "argsText" wins over "bytes", and "bytes" over "args"; with none of them the invocation
    // keeps its default arguments. Text that does not parse is answered here and never reaches the
    // router.
    if (request.contains("argsText") && request["argsText"].is_string()) {
      auto args = shell::parse_command_args(request["argsText"].get<std::string>());
      if (!args) return error(id, "invalid arguments for " + call.name + ": " + args.error().text());
      call.args = std::move(*args);
    } else if (request.contains("bytes") && request["bytes"].is_string()) {
      call.args.bytes = decode_base64(request["bytes"].get<std::string>());
    } else if (request.contains("args")) {
      call.args.value = request["args"];
    }
    std::weak_ptr<Connection> self = weak_from_this();
    call.responder = shell::Responder(
        [self, id](shell::CommandReply reply) {
          auto conn = self.lock();
          if (!conn) return;
          if (reply) conn->ok(id, *reply);
          else conn->error(id, reply.error());
        },
        call.name);
    app_.invoke(std::move(call));
  }

  std::string windows() {
    std::string out = "[";
    for (const auto& label : app_.window_labels()) {
      auto window = app_.window(label);
      // A window can go away between the listing of labels and this lookup; it is then left out
      // instead of failing the whole reply.
      auto props = window ? window->props() : std::nullopt;
      if (!props) continue;
      // The opening bracket makes the size 1, so a comma is added only once an entry is present.
      if (out.size() > 1) out += ',';
      auto number = [](double v) {
        std::string s;
        json::append_f64(s, v);
        return s;
      };
      out += "{\"label\":" + json_text(props->label) + ",\"url\":" + json_text(props->url) + ",\"title\":" +
             json_text(props->title) + ",\"visible\":" + (props->visible ? "true" : "false") +
             ",\"width\":" + number(props->inner_size.width) + ",\"height\":" + number(props->inner_size.height) +
             ",\"minWidth\":" + (props->min_inner_size ? number(props->min_inner_size->width) : "null") +
             ",\"minHeight\":" + (props->min_inner_size ? number(props->min_inner_size->height) : "null") + "}";
    }
    return out + "]";
  }

  int fd_;
  shell::App app_;
  // Atomic because the connection's thread sets it while callbacks on other threads may be reading
  // it in send.
  std::atomic<bool> closed_{false};
  std::mutex write_mutex_;
  std::vector<shell::ListenerId> listeners_;  // this connection's thread only
};

class BridgePlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return "test-bridge"; }
  shell::Result<void> setup(shell::App&) override { return {}; }

  void on_run_event(shell::App& app, const shell::RunEvent& event) override {
    if (event.kind == shell::RunEvent::Kind::ready) start(app);
    // The shutdown makes the blocked accept fail, which ends the accepting thread, and the unlink
    // leaves no socket file behind.
    if (event.kind == shell::RunEvent::Kind::exit && listen_fd_ >= 0) {
      ::shutdown(listen_fd_, SHUT_RDWR);
      ::unlink(path_.c_str());
    }
  }

 private:
  void start(shell::App& app) {
    const char* path = std::getenv("QV_TEST_BRIDGE");
    if (path == nullptr || *path == '\0') return;
    path_ = path;
    // Bound and listening under a passing name, then renamed: a client that sees the socket
    // file can connect at once (between bind and listen it would be refused).
    const std::string pending = path_ + ".pending";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating NUL must fit too. With Linux's 108-byte sun_path and the 8 bytes of
    // ".pending", a path of 99 bytes passes and one of 100 is refused.
    if (pending.size() >= sizeof address.sun_path) {
      log::error(kTarget, "bridge: socket path too long: {}", path_);
      return;
    }
    std::memcpy(address.sun_path, pending.c_str(), pending.size() + 1);
    // A file left under the pending name by an earlier run would make bind fail, so it is removed
    // first.
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(pending.c_str());
    // The mask turns 0777 into 0600 from the moment bind creates the file. It belongs to the whole
    // process, hence the restore straight after bind.
    const mode_t previous = ::umask(0177);
    const bool bound = ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    if (!bound || ::chmod(pending.c_str(), 0600) != 0 || ::listen(listen_fd_, 16) != 0 ||
        ::rename(pending.c_str(), path_.c_str()) != 0) {
      log::error(kTarget, "bridge: cannot listen at {}: {}", path_, std::strerror(errno));
      return;
    }
    log::info(kTarget, "bridge: listening at {}", path_);
    // The loop's handle: the bridge's threads are detached and live until the process ends.
    platform::spawn_named("qv-bridge", [fd = listen_fd_, app] {
      for (;;) {
        const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        // An interrupted call is retried; any other failure, including the one caused by the
        // shutdown at exit, ends the loop.
        if (client < 0) {
          if (errno == EINTR) continue;
          return;
        }
        auto conn = std::make_shared<Connection>(client, app);
        platform::spawn_named("qv-bridge-conn", [conn] { conn->serve(); }).detach();
      }
    }).detach();
  }

  std::string path_;
  int listen_fd_ = -1;
};

}  // namespace

std::unique_ptr<shell::Plugin> make_bridge_plugin() { return std::make_unique<BridgePlugin>(); }

}  // namespace quorvantel::testing
