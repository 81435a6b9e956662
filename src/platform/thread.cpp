/*
 * Builds the guarded thread body and the std::thread starts on top of it. The try_ form turns a
 * failed start into text, and the spawn_ forms pass such text to spawn_failed, which ends the
 * process. Callers of those therefore never see an error.
 */
#include "platform/thread.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>

#include "log/log.hpp"

namespace quorvantel::platform {
namespace {
constexpr std::string_view kTarget = "quorvantel_lib::platform::thread";
}  // namespace

// The closure owns both name and body, so it may outlive the caller. An exception that left a
// thread's function would call std::terminate, hence the two catches.
std::function<void()> guarded_body(std::string name, std::function<void()> body) {
  return [name = std::move(name), body = std::move(body)] {
    set_current_thread_name(name);
    try {
      body();
    } catch (const std::exception& e) {
      log::error(kTarget, "thread {}: ended by an error: {}", name, e.what());
    } catch (...) {
      log::error(kTarget, "thread {}: ended by an unknown error", name);
    }
  };
}

std::expected<std::thread, std::string> try_spawn_named(std::string name, std::function<void()> body) {
  try {
    // A copy is moved into the thread, leaving `name` intact for the error text.
    std::string label = name;
    return std::thread(guarded_body(std::move(label), std::move(body)));
  } catch (const std::system_error& e) {
    return std::unexpected("failed to spawn thread: " + name + ": " + e.what());
  }
}

namespace {
[[noreturn]] void spawn_failed(const std::string& error) {
  log::error(kTarget, "fatal: {}", error);
  // abort() runs no destructors or exit handlers, so the log is flushed first.
  log::flush();
  std::fprintf(stderr, "quorvantel: fatal: %s\n", error.c_str());
  std::abort();
}
}  // namespace

std::thread spawn_named(std::string name, std::function<void()> body) {
  auto thread = try_spawn_named(std::move(name), std::move(body));
  if (!thread) spawn_failed(thread.error());
  return std::move(*thread);
}

void spawn_detached(std::string name, std::function<void()> body) {
  if (auto started = try_spawn_detached(std::move(name), std::move(body)); !started) spawn_failed(started.error());
}

}  // namespace quorvantel::platform
