/*
 * Moves tasks from posting threads to a GLib context through a mutex-guarded State. post()
 * attaches a one-shot source unless one is already waiting, and drain() takes all queued tasks at
 * once and runs them. Each source owns a shared_ptr to the State, so a wake-up that comes after
 * the queue is destroyed still finds valid memory and sees `closed`.
 */
#include "modules/native_dock/linux/context_queue.hpp"

#include <deque>
#include <mutex>

#include "log/log.hpp"

namespace quorvantel::modules::native_dock::linux_host {

struct ContextQueue::State {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  bool scheduled = false;
  bool closed = false;
  GMainContext* context = nullptr;
};

namespace {

constexpr std::string_view kTarget = "quorvantel_lib::modules::native_dock";

gboolean drain(gpointer data) {
  auto& state = **static_cast<std::shared_ptr<ContextQueue::State>*>(data);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(state.mutex);
    batch.swap(state.tasks);
    // Cleared before the tasks run, and they run without the lock, so a task may itself post and
    // gets a fresh source.
    state.scheduled = false;
    if (state.closed) return G_SOURCE_REMOVE;
  }
  for (auto& task : batch) {
    // An exception must not unwind through GLib's C frames, nor keep the rest of the batch from
    // running.
    try {
      task();
    } catch (const std::exception& e) {
      log::error(kTarget, "dock: a queued task threw: {}", e.what());
    } catch (...) {
      log::error(kTarget, "dock: a queued task threw");
    }
  }
  return G_SOURCE_REMOVE;
}

void release(gpointer data) { delete static_cast<std::shared_ptr<ContextQueue::State>*>(data); }

}  // namespace

ContextQueue::ContextQueue(GMainContext* context) : state_(std::make_shared<State>()) {
  state_->context = context != nullptr ? g_main_context_ref(context) : g_main_context_ref(g_main_context_default());
}

ContextQueue::~ContextQueue() {
  close();
  g_main_context_unref(state_->context);
}

void ContextQueue::post(std::function<void()> task) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return;
    state_->tasks.push_back(std::move(task));
    if (state_->scheduled) return;
    state_->scheduled = true;
  }
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority and would wait behind the context's timers.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, drain, new std::shared_ptr<State>(state_), release);
  g_source_attach(source, state_->context);
  g_source_unref(source);
}

void ContextQueue::close() {
  std::lock_guard lock(state_->mutex);
  state_->closed = true;
  state_->tasks.clear();
}

}  // namespace quorvantel::modules::native_dock::linux_host
