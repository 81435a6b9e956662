/*
 * Runs a private GLib context on one thread, where posted tasks and timer ticks take turns, so the
 * timer map needs no lock. start() returns once the thread has recorded its id; stop() joins it,
 * and only then does the destructor free the remaining timers.
 */
#include "modules/native_dock/linux/dock_loop.hpp"

#include <future>

#include "log/log.hpp"
#include "platform/thread.hpp"

namespace quorvantel::modules::native_dock::linux_host {
namespace {
constexpr std::string_view kTarget = "quorvantel_lib::modules::native_dock";
}

DockLoop::DockLoop() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)), queue_(context_) {}

DockLoop::~DockLoop() {
  stop();
  for (auto& [id, timer] : timers_) {
    g_source_destroy(timer->source);
    g_source_unref(timer->source);
  }
  timers_.clear();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void DockLoop::start() {
  std::promise<void> started;
  auto ready = started.get_future();
  thread_ = platform::spawn_named("quorvantel-dock", [this, &started] {
    // Code on this thread can now find the dock's context as its default, as the confirm dialog
    // does to get its answers back here.
    g_main_context_push_thread_default(context_);
    thread_id_ = std::this_thread::get_id();
    started.set_value();
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });
  ready.wait();
}

gboolean DockLoop::tick(gpointer data) {
  const auto* timer = static_cast<Timer*>(data);
  // Copies: the handler may kill or re-arm this very timer, which frees it.
  auto handler = timer->loop->timer_handler_;
  const std::uint32_t id = timer->id;
  try {
    if (handler) handler(id);
  } catch (const std::exception& e) {
    log::error(kTarget, "dock: a timer handler threw: {}", e.what());
  } catch (...) {
    log::error(kTarget, "dock: a timer handler threw");
  }
  return G_SOURCE_CONTINUE;
}

void DockLoop::set_timer(std::uint32_t id, std::uint32_t period_ms) {
  kill_timer(id);
  auto timer = std::make_unique<Timer>(Timer{this, id, g_timeout_source_new(period_ms)});
  g_source_set_callback(timer->source, tick, timer.get(), nullptr);
  g_source_attach(timer->source, context_);
  timers_[id] = std::move(timer);
}

void DockLoop::kill_timer(std::uint32_t id) {
  const auto it = timers_.find(id);
  if (it == timers_.end()) return;
  // The source goes first because its callback data points at the Timer that erase() frees.
  g_source_destroy(it->second->source);
  g_source_unref(it->second->source);
  timers_.erase(it);
}

void DockLoop::stop() {
  if (!thread_.joinable()) return;
  // Quitting is posted, not called directly: tasks queued earlier still run, and a quit before
  // g_main_loop_run() has begun would be lost.
  queue_.post([this] { g_main_loop_quit(loop_); });
  thread_.join();
  queue_.close();
}

}  // namespace quorvantel::modules::native_dock::linux_host
