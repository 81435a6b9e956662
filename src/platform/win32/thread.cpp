#include "platform/thread.hpp"

#include <windows.h>

namespace quorvantel::platform {
namespace {
DWORD WINAPI entry(LPVOID arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return 0;
}
}  // namespace

std::expected<void, std::string> run_with_stack(std::size_t stack_bytes, const std::function<void()>& body) {
  HANDLE thread = CreateThread(nullptr, stack_bytes, entry, const_cast<std::function<void()>*>(&body),
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return std::unexpected("CreateThread failed with error " + std::to_string(GetLastError()));
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

}  // namespace quorvantel::platform
