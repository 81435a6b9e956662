#pragma once
// Tasks handed to a GLib main context from any thread, run there in the order they were
// posted. One wake-up source is attached per batch, not one per task.

#include <glib.h>

#include <functional>
#include <memory>

namespace quorvantel::modules::native_dock::linux_host {

class ContextQueue {
 public:
  // Keeps a reference on `context` (nullptr: the default context).
  explicit ContextQueue(GMainContext* context);
  ContextQueue(const ContextQueue&) = delete;
  ContextQueue& operator=(const ContextQueue&) = delete;
  ~ContextQueue();

  // Never blocks on the context's thread; after close() tasks are dropped.
  void post(std::function<void()> task);
  void close();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quorvantel::modules::native_dock::linux_host
