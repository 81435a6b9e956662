#include "platform/thread.hpp"

#include <windows.h>

#include <memory>

#include "platform/win32/wide.hpp"

namespace quorvantel::platform {
namespace {
DWORD WINAPI entry(LPVOID arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return 0;
}

// Owns its body: the thread that started it does not wait.
DWORD WINAPI detached_entry(LPVOID arg) {
  const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return 0;
}

// kernel32 exports SetThreadDescription (Windows 10 1607 and later) but Debian's mingw-w64
// headers do not declare it, so it is looked up once.
using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
SetThreadDescriptionFn set_thread_description() {
  static const SetThreadDescriptionFn fn = [] {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel == nullptr
               ? nullptr
               : reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  }();
  return fn;
}
}  // namespace

void set_current_thread_name(std::string_view name) {
  if (auto fn = set_thread_description()) fn(GetCurrentThread(), win32::widen(name).c_str());
}

// The system's own thread, not the thread library's: see the header.
std::expected<void, std::string> try_spawn_detached(std::string name, std::function<void()> body) {
  auto run = std::make_unique<std::function<void()>>(guarded_body(name, std::move(body)));
  HANDLE thread = CreateThread(nullptr, 0, detached_entry, run.get(), 0, nullptr);
  if (thread == nullptr) return std::unexpected("failed to spawn thread: " + name + ": CreateThread failed with error " + std::to_string(GetLastError()));
  (void)run.release();  // the thread's now
  CloseHandle(thread);
  return {};
}

std::expected<void, std::string> run_with_stack(std::string name, std::size_t stack_bytes,
                                                std::function<void()> body) {
  const std::function<void()> run = guarded_body(name, std::move(body));
  HANDLE thread = CreateThread(nullptr, stack_bytes, entry, const_cast<std::function<void()>*>(&run),
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return std::unexpected("failed to spawn thread: " + name + ": CreateThread failed with error " + std::to_string(GetLastError()));
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

}  // namespace quorvantel::platform
