// The Linux backend: the GLib main loop of the default context. Until the web front end
// exists, windows are recorded by the shell and not drawn.

#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <memory>
#include <mutex>

#include "log/log.hpp"
#include "shell/backend.hpp"

namespace quorvantel::shell {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::shell::linux";

// What idle callbacks reach. A wake-up may outlive the loop that asked for it (it stays queued
// on the default context), so it holds this by shared pointer and finds the host gone.
struct Link {
  std::mutex mutex;
  BackendHost* host = nullptr;
};

void release_link(gpointer data) { delete static_cast<std::shared_ptr<Link>*>(data); }

template <class F>
void with_host(gpointer data, F&& f) {
  auto& link = **static_cast<std::shared_ptr<Link>*>(data);
  BackendHost* host = nullptr;
  {
    std::lock_guard lock(link.mutex);
    host = link.host;
  }
  if (host == nullptr) return;
  try {
    f(*host);
  } catch (...) {
    log::error(kTarget, "shell: a main-loop callback threw");
  }
}

gboolean on_start(gpointer data) {
  with_host(data, [](BackendHost& h) { h.loop_started(); });
  return G_SOURCE_REMOVE;
}

gboolean on_wake(gpointer data) {
  with_host(data, [](BackendHost& h) { h.drain(); });
  return G_SOURCE_REMOVE;
}

gboolean on_signal(gpointer data) {
  with_host(data, [](BackendHost& h) { h.exit_requested(0); });
  return G_SOURCE_CONTINUE;
}

class GlibBackend final : public Backend {
 public:
  GlibBackend() : link_(std::make_shared<Link>()) {}

  void run(BackendHost& host) override {
    {
      std::lock_guard lock(link_->mutex);
      link_->host = &host;
    }
    loop_ = g_main_loop_new(nullptr, FALSE);
    const guint term = g_unix_signal_add_full(G_PRIORITY_DEFAULT, SIGTERM, on_signal, copy_link(), release_link);
    const guint intr = g_unix_signal_add_full(G_PRIORITY_DEFAULT, SIGINT, on_signal, copy_link(), release_link);
    g_idle_add_full(G_PRIORITY_HIGH, on_start, copy_link(), release_link);
    g_main_loop_run(loop_);
    g_source_remove(term);
    g_source_remove(intr);
    g_main_loop_unref(loop_);
    loop_ = nullptr;
    std::lock_guard lock(link_->mutex);
    link_->host = nullptr;
  }

  void quit() override {
    if (loop_ != nullptr) g_main_loop_quit(loop_);
  }

  void wake() override { g_idle_add_full(G_PRIORITY_DEFAULT, on_wake, copy_link(), release_link); }

  Result<void> apply(WindowOp op, const WindowProps& props) override {
    log::debug(kTarget, "shell: window {}: {} (recorded, not drawn)", props.label, window_op_name(op));
    return {};
  }

  void deliver(std::string_view label, const Event& event) override {
    log::trace(kTarget, "shell: event {} for window {} (no page yet)", event.name, label);
  }

  // Monitors are known once windows are drawn; until then there is none to report.
  std::optional<Monitor> primary_monitor() override { return std::nullopt; }

 private:
  gpointer copy_link() { return new std::shared_ptr<Link>(link_); }

  std::shared_ptr<Link> link_;
  GMainLoop* loop_ = nullptr;
};

}  // namespace

std::unique_ptr<Backend> make_default_backend() { return std::make_unique<GlibBackend>(); }

}  // namespace quorvantel::shell
