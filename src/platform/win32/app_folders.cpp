#include "platform/app_folders.hpp"

#include <windows.h>
#include <shlobj.h>

#include <string>

namespace quorvantel::platform {
namespace {

std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  std::filesystem::path out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw)) && raw != nullptr) out = raw;
  CoTaskMemFree(raw);
  return out;
}

std::filesystem::path temp_folder() {
  wchar_t buffer[MAX_PATH + 2] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
  if (n == 0 || n > MAX_PATH + 1) return {};
  std::wstring s(buffer, n);
  // "C:\Temp\" -> "C:\Temp", but a drive root keeps its separator.
  while (s.size() > 3 && (s.back() == L'\\' || s.back() == L'/')) s.pop_back();
  return std::filesystem::path(s);
}

}  // namespace

// Windows folders come from the shell's known folders, not from the environment; the lookup
// is unused here and kept only so both targets share one declaration.
AppFolders app_folders_from(std::string_view identifier, const EnvLookup&) { return app_folders(identifier); }

AppFolders app_folders(std::string_view identifier) {
  const std::filesystem::path id(std::u8string(identifier.begin(), identifier.end()));
  AppFolders f;
  if (auto roaming = known_folder(FOLDERID_RoamingAppData); !roaming.empty()) f.app_data = roaming / id;
  if (auto local = known_folder(FOLDERID_LocalAppData); !local.empty()) f.log = local / id / "logs";
  f.temp = temp_folder();
  return f;
}

}  // namespace quorvantel::platform
