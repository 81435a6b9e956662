#pragma once
// Starting threads. Every thread of the program starts here, so each one has an OS name that
// debuggers and `top -H` show, runs its body inside a catch-all that logs, and a failure to
// start it is handled one way.

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace quorvantel::platform {

// Starts `body` on a new thread named `name` (Linux cuts names to 15 bytes). Whatever the body
// throws is logged ("thread {name}: ended by ...") and ends only that thread. The returned
// thread is joinable: join or detach it. A thread that cannot be started is fatal: "failed to
// spawn thread" is logged and the process ends.
std::thread spawn_named(std::string name, std::function<void()> body);

// The same, but a failure to start is returned as text that begins "failed to spawn thread".
std::expected<std::thread, std::string> try_spawn_named(std::string name, std::function<void()> body);

// Starts `body` on a new thread named `name` that no one joins: it ends on its own. The same
// catch-all; a failure to start is returned as text that begins "failed to spawn thread".
// (On Windows a detached std::thread can lose its body: the thread library may give the record
// of one that has just ended to the next one while the first is still exiting.)
std::expected<void, std::string> try_spawn_detached(std::string name, std::function<void()> body);
// The same; a thread that cannot be started is fatal, as with spawn_named.
void spawn_detached(std::string name, std::function<void()> body);

// Runs `body` on a new thread named `name` with a stack of `stack_bytes` and waits for it to
// end (std::thread cannot ask for a stack size); the same catch-all. An error when the thread
// could not be started.
std::expected<void, std::string> run_with_stack(std::string name, std::size_t stack_bytes,
                                                std::function<void()> body);

// Joins its thread when it goes out of scope, as std::jthread does for threads it starts itself.
class ScopedThread {
 public:
  explicit ScopedThread(std::thread thread) : thread_(std::move(thread)) {}
  ScopedThread(ScopedThread&&) noexcept = default;
  ScopedThread& operator=(ScopedThread&&) = delete;
  ~ScopedThread() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

// `body` as every thread above runs it: the thread named first, then the body inside the
// catch-all that logs.
std::function<void()> guarded_body(std::string name, std::function<void()> body);

// Names the calling thread (best effort; per target).
void set_current_thread_name(std::string_view name);

}  // namespace quorvantel::platform
