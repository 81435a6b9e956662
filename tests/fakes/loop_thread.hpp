#pragma once
// Runs an application's loop on a thread of its own, over the recording backend, for tests that
// act on a running app from outside. sync() waits for the main thread without any sleep.

#include <functional>
#include <future>
#include <thread>

#include "fakes/recording_backend.hpp"
#include "shell/app.hpp"

namespace quorvantel::fakes {

class LoopThread {
 public:
  LoopThread(shell::App app, const std::shared_ptr<RecordingBackend::Shared>& shared,
             shell::RunEventHandler on_event = {})
      : app_(app), shared_(shared), thread_([this, on_event] { result_ = app_.run(on_event); }) {
    shared->wait_started();
  }
  ~LoopThread() {
    if (thread_.joinable()) stop();
  }
  LoopThread(const LoopThread&) = delete;
  LoopThread& operator=(const LoopThread&) = delete;

  // Runs `fn` on the main thread and returns once it has run, after everything handed over before.
  // It goes through the system queue, not run_on_main: a wake-up left over from an earlier post
  // could run a run_on_main task ahead of system events (a close request) queued before it.
  void sync(std::function<void()> fn = {}) {
    std::promise<void> done;
    shared_->from_system([&](shell::BackendHost& host) {
      host.drain();
      if (fn) fn();
      done.set_value();
    });
    done.get_future().wait();
  }

  shell::Result<int> stop(int code = 0) {
    app_.exit(code);
    thread_.join();
    return result_;
  }

 private:
  shell::App app_;
  std::shared_ptr<RecordingBackend::Shared> shared_;
  shell::Result<int> result_ = 0;
  std::thread thread_;
};

}  // namespace quorvantel::fakes
