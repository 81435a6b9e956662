/*
 * Asks Windows for the user's data folders and the temporary folder. Both data folders go through
 * one helper that appends app_identity to the known folder.
 */
#include "platform/folders.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/win32/wide.hpp"

namespace quorvantel::platform {
namespace {

std::expected<std::filesystem::path, FsError> known(REFKNOWNFOLDERID id, const char* what) {
  PWSTR raw = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
  if (FAILED(hr) || raw == nullptr) {
    if (raw != nullptr) CoTaskMemFree(raw);
    return std::unexpected(FsError{FsErrorKind::not_found, std::string("cannot resolve ") + what});
  }
  // The path copies the text, so the system's string can be freed next.
  std::filesystem::path p(raw);
  CoTaskMemFree(raw);
  return p / win32::widen(app_identity);
}

}  // namespace

std::expected<std::filesystem::path, FsError> app_data_dir() { return known(FOLDERID_RoamingAppData, "%APPDATA%"); }

std::expected<std::filesystem::path, FsError> local_app_data_dir() {
  return known(FOLDERID_LocalAppData, "%LOCALAPPDATA%");
}

std::filesystem::path temp_dir() {
  wchar_t buf[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  // When the buffer is too small, n is the size needed instead of the length written.
  if (n == 0 || n > MAX_PATH + 1) return std::filesystem::path(L"C:\\Windows\\Temp");
  std::wstring s(buf, n);
  while (s.size() > 3 && (s.back() == L'\\' || s.back() == L'/')) s.pop_back();
  return std::filesystem::path(s);
}

}  // namespace quorvantel::platform
