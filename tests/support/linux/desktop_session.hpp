/*
 * Drives the dock window from outside and records what it reports. A Child's output waits in a
 * pipe until someone asks for its lines, and the waiting helpers ask repeatedly through
 * pump_until, so GTK can handle the input that the child causes. desktop_ready has to succeed
 * before windows are made or input is sent. RecordingEvents turns callbacks into text lines that a
 * test can match exactly or by prefix.
 */
#pragma once
// What the dock's window tests on Linux share: a private display with GTK on it, the main
// context pumped while waiting, xdotool and the XDND peer run beside the test, and a
// recording of what the dock window reported.

#include <fcntl.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "modules/native_dock/dock_window.hpp"
#include "platform/linux/gtk.hpp"
#include "support/linux/main_context.hpp"
#include "support/linux/xvfb.hpp"

namespace quorvantel::testing {

// A child process whose stdout lines are collected while the main context is pumped.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<char*> argv;
    // These pointers borrow the strings in args, which outlive the spawn call; the const_cast only
    // satisfies the signature.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the write end, or the pipe would never reach end of file
    // after the child exits.
    close(fds[1]);
    out_ = fds[0];
    // Reads must return at once when there is no output, or polling for a line would stall the
    // main context.
    fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~Child() {
    // A child already reaped by finished is left alone, since its process id may belong to another
    // process by now. Otherwise the wait after SIGTERM keeps it from lingering as a zombie, and
    // blocks until it has gone.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  std::vector<std::string> lines() {
    read_more();
    return lines_;
  }
  bool has_line(const std::string& line) {
    for (const auto& l : lines())
      if (l == line) return true;
    return false;
  }
  // Lines are kept once read, so one that arrived before this call also counts, including a match
  // left from an earlier step.
  bool wait_line(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return pump_until([&] { return has_line(line); }, limit);
  }
  bool finished() {
    if (exited_) return true;
    int status = 0;
    // WNOHANG makes this a poll. A successful call also reaps the child, so the answer is
    // remembered and not asked for again.
    if (waitpid(pid_, &status, WNOHANG) == pid_) exited_ = true;
    return exited_;
  }

 private:
  void read_more() {
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(out_, buffer, sizeof buffer)) > 0) partial_.append(buffer, static_cast<std::size_t>(n));
    std::size_t at = 0;
    // Only whole lines are handed on. After "ready 12\ndrag-b" the list gains "ready 12", and
    // "drag-b" waits in partial_ for its newline.
    while ((at = partial_.find('\n')) != std::string::npos) {
      lines_.push_back(partial_.substr(0, at));
      partial_.erase(0, at + 1);
    }
  }
  pid_t pid_ = 0;
  int out_ = -1;
  bool exited_ = false;
  std::string partial_;
  std::vector<std::string> lines_;
};

// Runs xdotool with these arguments to its end, the main context pumped meanwhile.
inline bool xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> all{"xdotool"};
  all.insert(all.end(), args.begin(), args.end());
  Child child(all);
  // True means that xdotool ended within 20 seconds; its exit status is not looked at.
  return pump_until([&] { return child.finished(); }, std::chrono::seconds(20));
}

// Pointer moves in steps, so both ends of a drag see motion.
inline std::vector<std::string> glide(int x0, int y0, int x1, int y1, int steps = 8) {
  std::vector<std::string> args;
  for (int i = 1; i <= steps; ++i) {
    // Multiplying before dividing keeps the integer steps even and makes the last one land exactly
    // on the end point: 10 to 50 in 8 steps gives 15, 20 and so on to 50. The start point itself
    // is not sent, and the pauses add up to 0.4 seconds by default.
    args.insert(args.end(), {"mousemove", std::to_string(x0 + (x1 - x0) * i / steps),
                             std::to_string(y0 + (y1 - y0) * i / steps), "sleep", "0.05"});
  }
  return args;
}

// Starts the private display and GTK on it; false when either is missing.
inline bool desktop_ready() {
  if (PrivateDisplay::ensure().empty()) return false;
  // Set up once per process, and only after the display exists; a call that returned above leaves
  // this still to be tried.
  static const bool gtk = platform::ensure_gtk_display();
  return gtk;
}

// Moves are only counted, because their number varies with the input; most other callbacks add a
// line such as "down 10 20" or "drop /a /b".
class RecordingEvents final : public modules::native_dock::DockWindowEvents {
 public:
  explicit RecordingEvents(std::function<void(const std::string&)> on_line = {}) : on_line_(std::move(on_line)) {}
  void on_mouse_move(std::int32_t, std::int32_t) override { moves_ += 1; }
  void on_left_down(std::int32_t x, std::int32_t y) override { add("down " + xy(x, y)); }
  void on_left_up(std::int32_t x, std::int32_t y) override { add("up " + xy(x, y)); }
  void on_left_double_click(std::int32_t x, std::int32_t y) override { add("double " + xy(x, y)); }
  void on_right_down(std::int32_t x, std::int32_t y) override { add("right " + xy(x, y)); }
  void on_mouse_leave() override { add("leave"); }
  // Every point counts as part of the dock, so no click is turned away for its position.
  bool hit_test(float, float) override { return true; }
  void on_timer(std::uint32_t id) override { add("timer " + std::to_string(id)); }
  void on_message(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) override {
    add("message " + std::to_string(message) + " " + std::to_string(wparam) + " " + std::to_string(lparam));
  }
  void on_theme_changed() override { add("theme"); }
  void on_files_dropped(std::vector<std::filesystem::path> paths) override {
    std::string line = "drop";
    for (const auto& p : paths) line += " " + p.string();
    add(line);
  }
  void on_drag_finished(modules::native_dock::DragOutcome outcome) override {
    add("drag " + std::to_string(static_cast<int>(outcome)));
  }

  // Returns a copy made under the lock, so callers can loop over it while new events arrive.
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool has(const std::string& line) const {
    for (const auto& l : lines())
      if (l == line) return true;
    return false;
  }
  bool has_prefix(const std::string& prefix) const {
    for (const auto& l : lines())
      if (l.starts_with(prefix)) return true;
    return false;
  }
  int moves() const { return moves_; }

 private:
  static std::string xy(std::int32_t x, std::int32_t y) { return std::to_string(x) + " " + std::to_string(y); }
  void add(std::string line) {
    // The callback runs before the lock is taken, so it may call lines or has without deadlock,
    // but it won't find the current line there yet.
    if (on_line_) on_line_(line);
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::function<void(const std::string&)> on_line_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::atomic<int> moves_{0};
};

}  // namespace quorvantel::testing
