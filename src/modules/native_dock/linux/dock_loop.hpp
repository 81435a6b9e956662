#pragma once
// The dock thread on Linux: `quorvantel-dock` runs a GLib main context of its own. Posts are
// a queue that wakes it; the dock's timers are timeout sources on it.

#include <glib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "modules/native_dock/linux/context_queue.hpp"

namespace quorvantel::modules::native_dock::linux_host {

class DockLoop {
 public:
  DockLoop();
  DockLoop(const DockLoop&) = delete;
  DockLoop& operator=(const DockLoop&) = delete;
  // Stops the thread when it still runs.
  ~DockLoop();

  // Starts the thread; a thread that cannot start is fatal.
  void start();
  // Any thread.
  void post(std::function<void()> task) { queue_.post(std::move(task)); }
  // Dock thread: arms or re-arms timer `id`; each tick calls the timer handler with the id.
  void set_timer(std::uint32_t id, std::uint32_t period_ms);
  void kill_timer(std::uint32_t id);
  // Dock thread, before the first timer is set.
  void on_timer(std::function<void(std::uint32_t)> handler) { timer_handler_ = std::move(handler); }
  // Quits the loop and waits for the thread (not from the dock thread).
  void stop();
  bool on_dock_thread() const { return std::this_thread::get_id() == thread_id_; }

 private:
  static gboolean tick(gpointer data);

  GMainContext* context_;
  GMainLoop* loop_;
  ContextQueue queue_;
  std::thread thread_;
  std::thread::id thread_id_;
  std::function<void(std::uint32_t)> timer_handler_;
  struct Timer {
    DockLoop* loop;
    std::uint32_t id;
    GSource* source;
  };
  std::map<std::uint32_t, std::unique_ptr<Timer>> timers_;
};

}  // namespace quorvantel::modules::native_dock::linux_host
