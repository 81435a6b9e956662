#include "platform/thread.hpp"

#include <pthread.h>

#include <cstring>

namespace quorvantel::platform {
namespace {
void* entry(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}
}  // namespace

std::expected<void, std::string> run_with_stack(std::size_t stack_bytes, const std::function<void()>& body) {
  pthread_attr_t attr;
  if (int e = pthread_attr_init(&attr); e != 0) return std::unexpected(std::string(std::strerror(e)));
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  const int e = pthread_create(&thread, &attr, entry, const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attr);
  if (e != 0) return std::unexpected(std::string(std::strerror(e)));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace quorvantel::platform
