/*
 * Runs a single queue of actions on the thread that calls run(), while other threads add to it
 * through from_system(). Window operations, deliveries, run and quit become text lines in the same
 * shared record. One mutex guards the queue, the lines and the loop flags, and it is released
 * before an action runs.
 */
#include "fakes/recording_backend.hpp"

#include <fmt/format.h>

namespace quorvantel::fakes {

using shell::WindowOp;

void RecordingBackend::Shared::record(std::string line) {
  std::lock_guard lock(mutex);
  lines.push_back(std::move(line));
}

std::vector<std::string> RecordingBackend::Shared::calls() const {
  std::lock_guard lock(mutex);
  return lines;
}

void RecordingBackend::Shared::clear_calls() {
  std::lock_guard lock(mutex);
  lines.clear();
}

void RecordingBackend::Shared::from_system(std::function<void(shell::BackendHost&)> action) {
  {
    std::lock_guard lock(mutex);
    system.push_back(std::move(action));
  }
  changed.notify_all();
}

void RecordingBackend::Shared::request_close(const std::string& label) {
  from_system([label](shell::BackendHost& h) { h.window_close_requested(label); });
}
void RecordingBackend::Shared::change_focus(const std::string& label, bool focused) {
  from_system([label, focused](shell::BackendHost& h) { h.window_focus_changed(label, focused); });
}
void RecordingBackend::Shared::report_painted(const std::string& label) {
  from_system([label](shell::BackendHost& h) { h.window_painted(label); });
}
void RecordingBackend::Shared::signal_exit() {
  from_system([](shell::BackendHost& h) { h.exit_requested(0); });
}
void RecordingBackend::Shared::end_session() {
  from_system([](shell::BackendHost& h) { h.session_ending(); });
}

void RecordingBackend::Shared::wait_started() {
  std::unique_lock lock(mutex);
  changed.wait(lock, [&] { return started; });
}

void RecordingBackend::run(shell::BackendHost& host) {
  auto& s = *shared_;
  s.record("run");
  {
    // Reset before loop_started(), so the backend can run again after a quit, and a quit made
    // inside loop_started() still counts.
    std::lock_guard lock(s.mutex);
    s.quitting = false;
  }
  host.loop_started();
  {
    std::lock_guard lock(s.mutex);
    // Set only after loop_started() has returned, so wait_started() also waits for that callback.
    s.started = true;
  }
  s.changed.notify_all();
  // One queue in arrival order: wake-ups and what the system does, as a real loop sees them.
  for (;;) {
    std::function<void(shell::BackendHost&)> action;
    {
      std::unique_lock lock(s.mutex);
      // With an empty queue the loop asks to exit instead of sleeping. If that request does not
      // lead to quit(), the next idle pass asks again.
      if (s.exit_when_idle && !s.quitting && s.system.empty()) {
        action = [](shell::BackendHost& h) { h.exit_requested(0); };
      } else {
        s.changed.wait(lock, [&] { return s.quitting || !s.system.empty(); });
        // Checked before taking an action, so whatever is still queued at quit stays there unrun.
        if (s.quitting) break;
        action = std::move(s.system.front());
        s.system.pop_front();
      }
    }
    // Must run unlocked: actions can come back into record() or from_system(), which lock the same
    // non-recursive mutex.
    action(host);
  }
  std::lock_guard lock(s.mutex);
  s.started = false;
}

void RecordingBackend::quit() {
  shared_->record("quit");
  {
    std::lock_guard lock(shared_->mutex);
    shared_->quitting = true;
  }
  shared_->changed.notify_all();
}

void RecordingBackend::wake() {
  shared_->from_system([](shell::BackendHost& h) { h.drain(); });
}

shell::Result<void> RecordingBackend::apply(WindowOp op, const shell::WindowProps& p) {
  std::string line = fmt::format("{} {}", shell::window_op_name(op), p.label);
  if (op == WindowOp::set_position && p.position) line += fmt::format(" {},{}", p.position->x, p.position->y);
  if (op == WindowOp::set_ignore_cursor_events) line += p.ignore_cursor_events ? " true" : " false";
  {
    std::lock_guard lock(shared_->mutex);
    // An empty `fail_label` means no failure. A match clears it, so only one operation fails.
    if (!shared_->fail_label.empty() && shared_->fail_label == p.label) {
      shared_->fail_label.clear();
      // Appended directly, since record() would lock the mutex already held here.
      shared_->lines.push_back(line + " (failed)");
      return shell::failure("refused by the test");
    }
  }
  shared_->record(std::move(line));
  return {};
}

void RecordingBackend::deliver(std::string_view label, const shell::Event& event) {
  shared_->record(fmt::format("deliver {} {} {}", label, event.name, event.payload));
}

std::optional<shell::Monitor> RecordingBackend::primary_monitor() {
  std::lock_guard lock(shared_->mutex);
  return shared_->monitor;
}

std::optional<std::vector<shell::Monitor>> RecordingBackend::monitors() {
  std::lock_guard lock(shared_->mutex);
  return shared_->monitor_list;
}

}  // namespace quorvantel::fakes
