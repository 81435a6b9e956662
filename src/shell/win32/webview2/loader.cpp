/*
 * Locates and loads a DLL that can create WebView2 environments, and keeps it together with the
 * entry point it exports. find_runtime tries the loader DLL first, then a folder read from the
 * registry under each root, and the first DLL with its expected export wins. The Runtime it
 * returns owns the module, and create_environment calls whichever of the two entry points is set.
 * A candidate that loads but has no such export is logged and unloaded before the search goes on.
 */
#include "shell/win32/webview2/loader.hpp"

#include <utility>
#include <vector>

#include "log/log.hpp"
#include "platform/win32/wide.hpp"

namespace quorvantel::shell::webview2 {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::shell::webview";
constexpr char kLoaderExport[] = "CreateCoreWebView2EnvironmentWithOptions";
constexpr char kRuntimeExport[] = "CreateWebViewEnvironmentWithOptionsInternal";

// GetModuleFileNameW cuts a path that is too long and returns the buffer's size, so only a smaller
// n means the whole path fitted. A 300-character path first returns 260, the buffer doubles to
// 520, and the next call returns 300. Empty on failure.
std::filesystem::path module_path(HMODULE module) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return std::filesystem::path(buffer.substr(0, n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string text_of(const std::filesystem::path& path) { return platform::win32::narrow(path.native()); }

// The runtime folder the updater registered, or nothing.
std::optional<std::wstring> registered_folder(HKEY root, const std::wstring& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &handle) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::optional<std::wstring> out;
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(handle, L"EBWebView", nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && bytes >= sizeof(wchar_t)) {
    // A registry string may be stored without its terminator, so one extra zeroed element ends it:
    // 20 bytes give 10 + 1 elements. `bytes` still holds the size from the first call, so a value
    // that grew in between fails this read and counts as not registered.
    std::vector<wchar_t> value(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(handle, L"EBWebView", nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes) ==
        ERROR_SUCCESS) {
      std::wstring folder(value.data());  // up to the first terminator, whether or not it was stored
      if (!folder.empty()) out = std::move(folder);
    }
  }
  RegCloseKey(handle);
  return out;
}

}  // namespace

Runtime::Runtime(HMODULE module, RuntimeSource source, std::filesystem::path path,
                 CreateEnvironmentWithOptionsFn loader, CreateEnvironmentInternalFn internal)
    : module_(module), source_(source), path_(std::move(path)), loader_(loader), internal_(internal) {}

// Empties the module of `other`, so that its destructor frees nothing and the DLL is unloaded
// once.
Runtime::Runtime(Runtime&& other) noexcept
    : module_(std::exchange(other.module_, nullptr)),
      source_(other.source_),
      path_(std::move(other.path_)),
      loader_(other.loader_),
      internal_(other.internal_) {}

Runtime::~Runtime() {
  if (module_ != nullptr) FreeLibrary(module_);
}

HRESULT Runtime::create_environment(const std::wstring& user_data, EnvironmentCompletedHandler* handler) const {
  if (loader_ != nullptr) return loader_(nullptr, user_data.c_str(), nullptr, handler);
  // A Runtime from find_runtime has exactly one entry point set; with neither, the handler is not
  // called.
  if (internal_ != nullptr) return internal_(true, 0, user_data.c_str(), nullptr, handler);
  return E_UNEXPECTED;
}

std::optional<Runtime> find_runtime(const RuntimeSearch& search) {
  // 1. The loader DLL shipped beside the program, and nowhere else on the search path.
  if (HMODULE loader = LoadLibraryExW(search.loader_name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR)) {
    auto entry = reinterpret_cast<CreateEnvironmentWithOptionsFn>(
        reinterpret_cast<void*>(GetProcAddress(loader, kLoaderExport)));
    auto path = module_path(loader);
    if (entry != nullptr) return Runtime(loader, RuntimeSource::loader, std::move(path), entry, nullptr);
    log::warn(kTarget, "webview: {} has no {}; looking for an installed runtime", text_of(path), kLoaderExport);
    FreeLibrary(loader);
  }
  // 2. The installed runtime, machine-wide first.
  const std::pair<HKEY, RuntimeSource> roots[] = {{HKEY_LOCAL_MACHINE, RuntimeSource::machine},
                                                  {HKEY_CURRENT_USER, RuntimeSource::user}};
  for (const auto& [root, source] : roots) {
    auto folder = registered_folder(root, search.client_state_key);
    if (!folder) continue;
    const auto dll = std::filesystem::path(*folder) / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
    // With this flag Windows looks for the DLL's own dependencies in the DLL's folder instead of
    // the .exe's.
    HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
      log::warn(kTarget, "webview: the registered runtime {} does not load ({})", text_of(dll), GetLastError());
      continue;
    }
    auto entry = reinterpret_cast<CreateEnvironmentInternalFn>(
        reinterpret_cast<void*>(GetProcAddress(module, kRuntimeExport)));
    if (entry != nullptr) return Runtime(module, source, dll, nullptr, entry);
    log::warn(kTarget, "webview: {} has no {}", text_of(dll), kRuntimeExport);
    FreeLibrary(module);
  }
  return std::nullopt;
}

}  // namespace quorvantel::shell::webview2
