// One instance per user session: a named mutex says whether one runs; its message-only window,
// found by name, receives a later launch's message as WM_COPYDATA on the running main thread.

#include <windows.h>
#include <shellapi.h>

#include <fmt/format.h>

#include <string>

#include "log/log.hpp"
#include "shell/app.hpp"
#include "shell/instance_channel.hpp"

namespace quorvantel::shell::detail {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::shell::win32";
constexpr wchar_t kClassName[] = L"QuorvantelSingleInstance";
constexpr ULONG_PTR kMagic = 0x51564C31;  // "QVL1": our launch messages only

// Converts in two passes: the first call only measures, the second fills. The length is given
// explicitly, so no terminating NUL is counted. Empty text returns early because the API treats a
// length of 0 as an error.
std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view s) {
  if (s.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The running instance's end of the channel. It owns the mutex handle from construction on, even
// when the window could not be made, and closing that handle lets a later launch become the first
// instance.
class WindowChannel final : public InstanceChannel {
 public:
  WindowChannel(HANDLE mutex, const std::wstring& name, std::function<void(std::string)> on_message)
      : mutex_(mutex), on_message_(std::move(on_message)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &WindowChannel::window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);
    // The window's title is the endpoint name, which find_running searches for together with the
    // class. Passing this lets window_proc reach the object.
    hwnd_ = CreateWindowExW(0, kClassName, name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
  }

  ~WindowChannel() override {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    CloseHandle(mutex_);
  }

  bool ok() const { return hwnd_ != nullptr; }

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
      // Stored at WM_NCCREATE so that later messages find the object.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (msg == WM_COPYDATA) {
      auto* self = reinterpret_cast<WindowChannel*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      if (self == nullptr || data == nullptr || data->dwData != kMagic) return FALSE;
      try {
        // The sender's bytes last only for this call and need not end in NUL, so they are copied
        // by their length.
        self->on_message_(std::string(static_cast<const char*>(data->lpData), data->cbData));
      } catch (...) {
        // An exception must not leave a procedure that Windows calls. The sender still gets TRUE.
        log::error(kTarget, "single instance: the launch handler threw");
      }
      return TRUE;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  HANDLE mutex_;
  HWND hwnd_ = nullptr;
  std::function<void(std::string)> on_message_;
};

// The first instance may still be starting: give its window a few seconds to appear.
HWND find_running(const std::wstring& name) {
  // 50 tries, 100 ms apart: about 5 seconds in all.
  for (int i = 0; i < 50; ++i) {
    if (HWND w = FindWindowExW(HWND_MESSAGE, nullptr, kClassName, name.c_str())) return w;
    Sleep(100);
  }
  return nullptr;
}

}  // namespace

std::string default_instance_endpoint(const App& app) {
  wchar_t user[256] = {};
  DWORD size = 256;
  const std::string who = GetUserNameW(user, &size) ? narrow(user) : std::string("user");
  return fmt::format("{}-{}", app.identifier(), who);
}

// The result has three forms: a channel when this is the first instance, null when another one
// runs, and a failure when the mutex or window cannot be made. Trouble in handing over the message
// is only logged and still gives null.
Result<std::unique_ptr<InstanceChannel>> claim_instance(const std::string& endpoint, const std::string& message,
                                                        std::function<void(std::string)> on_message) {
  std::wstring name = widen(endpoint);
  for (auto& c : name) {
    if (c == L'\\') c = L'_';  // a backslash would name a namespace
  }
  // The mutex is never locked; that it exists is the whole signal. An endpoint a\b becomes
  // Local\a_b, visible within the user's session.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
  if (mutex == nullptr) return failure(fmt::format("CreateMutexW failed ({})", GetLastError()));
  // CreateMutexW returns a handle in both cases; only the last error tells a new mutex from an
  // existing one.
  if (GetLastError() != ERROR_ALREADY_EXISTS) {
    auto channel = std::make_unique<WindowChannel>(mutex, name, std::move(on_message));
    if (!channel->ok()) return failure(fmt::format("the instance window could not be created ({})", GetLastError()));
    return std::unique_ptr<InstanceChannel>(std::move(channel));
  }
  // Closed before the message is sent, so this short-lived process does not hold the name.
  CloseHandle(mutex);
  if (HWND running = find_running(name)) {
    COPYDATASTRUCT data{kMagic, static_cast<DWORD>(message.size()), const_cast<char*>(message.data())};
    DWORD_PTR result = 0;
    // Sent rather than posted, because WM_COPYDATA lends its buffer only while the call lasts. The
    // wait ends after 5 seconds, or sooner if the receiver hangs.
    if (!SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000,
                             &result)) {
      log::warn(kTarget, "single instance: the running instance did not answer ({})", GetLastError());
    }
  } else {
    log::warn(kTarget, "single instance: the running instance has no window");
  }
  return nullptr;
}

std::vector<std::string> process_arguments() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> out;
  if (argv == nullptr) return out;
  for (int i = 0; i < argc; ++i) out.push_back(narrow(argv[i]));
  // The array and its strings are one block, released by a single call.
  LocalFree(argv);
  return out;
}

}  // namespace quorvantel::shell::detail
