/*
 * Builds the path of the dock's font inside the system font folder and logs it, without checking
 * that the file exists.
 */
#include "platform/fonts.hpp"

#include <windows.h>
#include <shlobj.h>

#include "log/log.hpp"
#include "platform/win32/wide.hpp"

namespace quorvantel::platform {

std::optional<std::filesystem::path> dock_font_file() {
  PWSTR folder = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &folder);
  std::optional<std::filesystem::path> out;
  if (SUCCEEDED(hr) && folder != nullptr) out = std::filesystem::path(folder) / L"segoeui.ttf";
  // Runs on failure too; CoTaskMemFree accepts null.
  CoTaskMemFree(folder);
  if (out) log::info("quorvantel_lib::modules::native_dock", "dock: font {}", win32::narrow(out->wstring()));
  return out;
}

}  // namespace quorvantel::platform
