#pragma once
// Finds a WebView2 runtime without linking to one: the loader DLL beside the .exe, else the
// installed runtime named by its updater's registration (machine-wide, then per user).

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "shell/win32/webview2/webview2.hpp"

namespace quorvantel::shell::webview2 {

struct RuntimeSearch {
  // Looked up in the .exe's own folder only.
  std::wstring loader_name = L"WebView2Loader.dll";
  // Under HKLM, then HKCU, in the 32-bit view; its value "EBWebView" names the runtime folder.
  std::wstring client_state_key =
      L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
};

enum class RuntimeSource { loader, machine, user };

// A loaded runtime DLL and its entry point; the DLL stays loaded as long as this lives.
class Runtime {
 public:
  Runtime(HMODULE module, RuntimeSource source, std::filesystem::path path, CreateEnvironmentWithOptionsFn loader,
          CreateEnvironmentInternalFn internal);
  ~Runtime();
  Runtime(Runtime&& other) noexcept;
  Runtime& operator=(Runtime&&) = delete;
  Runtime(const Runtime&) = delete;

  RuntimeSource source() const { return source_; }
  const std::filesystem::path& path() const { return path_; }
  HMODULE module() const { return module_; }
  // Starts creating an environment whose data lives in `user_data`; `handler` hears the end.
  HRESULT create_environment(const std::wstring& user_data, EnvironmentCompletedHandler* handler) const;

 private:
  HMODULE module_;
  RuntimeSource source_;
  std::filesystem::path path_;
  CreateEnvironmentWithOptionsFn loader_;
  CreateEnvironmentInternalFn internal_;
};

std::optional<Runtime> find_runtime(const RuntimeSearch& search = {});

}  // namespace quorvantel::shell::webview2
