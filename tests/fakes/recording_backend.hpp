#pragma once
// A shell backend for tests: records every call in order as a line of text and runs the loop
// on whichever thread calls run, driven by what tests hand it. With `exit_when_idle` the loop
// asks to exit (as a signal would) as soon as it has nothing left to do, so a test can call
// App::run on its own thread and look at the result afterwards.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/backend.hpp"

namespace quorvantel::fakes {

class RecordingBackend final : public shell::Backend {
 public:
  struct Shared;  // what the test keeps after the app owns the backend

  explicit RecordingBackend(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  void run(shell::BackendHost& host) override;
  void quit() override;
  void wake() override;
  shell::Result<void> apply(shell::WindowOp op, const shell::WindowProps& props) override;
  void deliver(std::string_view label, const shell::Event& event) override;
  std::optional<shell::Monitor> primary_monitor() override;
  std::optional<std::vector<shell::Monitor>> monitors() override;

 private:
  std::shared_ptr<Shared> shared_;
};

struct RecordingBackend::Shared {
  bool exit_when_idle = false;
  std::optional<shell::Monitor> monitor;
  // What monitors() lists (none: the query fails); set before the app runs.
  std::optional<std::vector<shell::Monitor>> monitor_list = std::vector<shell::Monitor>{};
  // A label whose next window operation fails (to test failure handling).
  std::string fail_label;

  // Lines such as "create notifications", "set_position notifications 1564,16",
  // "deliver main stash-changed []", "quit".
  std::vector<std::string> calls() const;
  void clear_calls();
  // Hands something the operating system would do to the loop (runs on the loop's thread).
  void from_system(std::function<void(shell::BackendHost&)> action);
  void request_close(const std::string& label);
  void change_focus(const std::string& label, bool focused);
  // The page of `label` drew its first frame after the window was shown.
  void report_painted(const std::string& label);
  void signal_exit();
  void end_session();
  // Blocks until the loop has started (for tests that run the loop on a thread of their own).
  void wait_started();

  void record(std::string line);

  mutable std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;
  std::deque<std::function<void(shell::BackendHost&)>> system;
  bool quitting = false;
  bool started = false;
};

inline std::shared_ptr<RecordingBackend::Shared> make_recording() { return std::make_shared<RecordingBackend::Shared>(); }

}  // namespace quorvantel::fakes
