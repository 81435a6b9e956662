/*
 * Names threads and starts them without a joinable handle left for the caller. A detached start
 * goes through try_spawn_named and lets the result go, while run_with_stack uses pthreads directly
 * and waits. Both run the body through guarded_body, so naming and the catch-all are the same.
 */
#include "platform/thread.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstring>

namespace quorvantel::platform {
namespace {
void* entry(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}
}  // namespace

// name[n] is the first byte dropped: if a two-byte character fills bytes 14 and 15, n steps from
// 15 to 14 and the whole character goes.
void set_current_thread_name(std::string_view name) {
  // The kernel keeps 15 bytes and a terminator; never cut inside a UTF-8 sequence.
  std::size_t n = std::min<std::size_t>(name.size(), 15);
  while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  const std::string cut(name.substr(0, n));
  pthread_setname_np(pthread_self(), cut.c_str());
}

std::expected<void, std::string> try_spawn_detached(std::string name, std::function<void()> body) {
  auto thread = try_spawn_named(std::move(name), std::move(body));
  if (!thread) return std::unexpected(thread.error());
  thread->detach();
  return {};
}

std::expected<void, std::string> run_with_stack(std::string name, std::size_t stack_bytes,
                                                std::function<void()> body) {
  // The name is copied, not moved, because the error texts below still need it.
  const std::function<void()> run = guarded_body(name, std::move(body));
  pthread_attr_t attr;
  if (int e = pthread_attr_init(&attr); e != 0) return std::unexpected("failed to spawn thread: " + name + ": " + std::strerror(e));
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  // The thread gets a pointer to the local `run`, which stays valid because pthread_join holds
  // this frame until the thread ends.
  const int e = pthread_create(&thread, &attr, entry, const_cast<std::function<void()>*>(&run));
  pthread_attr_destroy(&attr);
  if (e != 0) return std::unexpected("failed to spawn thread: " + name + ": " + std::strerror(e));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace quorvantel::platform
