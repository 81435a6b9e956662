/*
 * Answers questions about the machine and the current user: memory, system version, account name,
 * home folders and environment. A failed system call does not raise an error but gives 0, a
 * default version, or empty or absent text. Names meant for showing have unpaired surrogates
 * replaced, while environment_text treats a value that contains one as absent. home_folders builds
 * on environment_text.
 */
#include "platform/system_info.hpp"

#include <windows.h>
#include <shlobj.h>

#include <cwchar>
#include <string>

#include "platform/win32/wide.hpp"

namespace quorvantel::platform {
namespace {

using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);

}  // namespace

std::uint64_t total_memory_bytes() {
  MEMORYSTATUSEX status{};
  // The call fails unless the structure's size is filled in first.
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

OsVersion os_version() {
  // RtlGetVersion tells the truth where GetVersionEx answers what the manifest promises.
  OsVersion v;
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return v;
  auto get = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  if (get == nullptr) return v;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (get(&info) != 0) return v;
  const std::string build = std::to_string(info.dwBuildNumber);
  // Version 10 with build 22631 gives "10 (22631)" here and "22631" as the kernel; the minor
  // version is left out.
  v.os = std::to_string(info.dwMajorVersion) + " (" + build + ")";
  v.kernel = build;
  return v;
}

std::string_view os_platform() { return "win32"; }

std::string account_name() {
  wchar_t name[257] = {};
  DWORD size = 257;
  if (!GetUserNameW(name, &size)) return {};
  return win32::narrow(name, win32::Surrogates::replace);
}

std::vector<std::string> home_folders() {
  std::vector<std::string> out;
  PWSTR path = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &path)) && path != nullptr) {
    out.push_back(win32::narrow(path, win32::Surrogates::replace));
  }
  // The buffer must be freed even when the call failed; null is accepted.
  CoTaskMemFree(path);
  // The variable can point away from the real profile, so it is added as a second folder when it
  // differs. The comparison is exact, so a difference in case alone also adds it.
  if (auto env = environment_text("USERPROFILE"); env && !env->empty() && (out.empty() || out.front() != *env)) {
    out.push_back(*env);
  }
  return out;
}

std::optional<std::string> environment_text(std::string_view name) {
  const std::wstring wide_name = win32::widen(name);
  // Without a buffer the call returns the size with the closing zero, and with one the length
  // without it: "abc" gives 4, then 3.
  const DWORD needed = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (needed == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();  // set to the empty text
  }
  std::wstring value(needed, L'\0');
  const DWORD got = GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
  // A result of needed or more means that the value grew between the two calls; it is then
  // reported as absent.
  if (got >= needed || (got == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)) return std::nullopt;
  value.resize(got);
  if (win32::has_unpaired_surrogate(value)) return std::nullopt;
  return win32::narrow(value);
}

}  // namespace quorvantel::platform
