#pragma once
// What the shell asks of an operating system, and what a backend reports back. One backend
// per target (shell/linux, shell/win32) and a recording one for tests (tests/fakes).

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/types.hpp"
#include "shell/web_config.hpp"
#include "shell/window.hpp"

namespace quorvantel::shell {

class App;

// The shell's side, called by a backend on the main thread (the thread running `Backend::run`).
class BackendHost {
 public:
  virtual ~BackendHost() = default;
  // First thing the loop does once it runs.
  virtual void loop_started() = 0;
  // Answers a `Backend::wake`: runs the tasks handed to the main thread.
  virtual void drain() = 0;
  // A request from outside (a signal, the user) to end: the same path as `App::exit`.
  virtual void exit_requested(int code) = 0;
  // The session ends and the process may be killed when this returns: finish the exit path now.
  virtual void session_ending() = 0;
  virtual void window_close_requested(std::string_view label) = 0;
  virtual void window_focus_changed(std::string_view label, bool focused) = 0;
  // The page of a shown window drew a frame with its view in it.
  virtual void window_painted(std::string_view /*label*/) {}
  // What web views serve and allow; fixed for the life of the application.
  virtual const WebConfig& web_config() const = 0;
  // A handle on the application, for the page sessions of web views.
  virtual App app_handle() = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Runs the event loop on the calling thread until `quit`.
  virtual void run(BackendHost& host) = 0;
  // Main thread: makes `run` return once the current dispatch is done.
  virtual void quit() = 0;
  // Any thread, never blocking: soon calls `BackendHost::drain` on the main thread.
  virtual void wake() = 0;
  // Main thread: carries out one window operation; `props` are the window's properties after it.
  virtual Result<void> apply(WindowOp op, const WindowProps& props) = 0;
  // Main thread: hands an event to the page shown in window `label`.
  virtual void deliver(std::string_view label, const Event& event) = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;
  // Every monitor in physical pixels; none when they cannot be listed (an empty list is an
  // answer: no monitor is attached). Any thread.
  virtual std::optional<std::vector<Monitor>> monitors() {
    auto primary = primary_monitor();
    if (!primary) return std::nullopt;
    return std::vector<Monitor>{*primary};
  }
};

// The backend of the target being built.
std::unique_ptr<Backend> make_default_backend();

// Settles what the target's web engine reads from the process environment. Before any thread
// starts: the environment is not safe to change beside readers.
void prepare_web_engine();

}  // namespace quorvantel::shell
