/*
 * Hands a URL to the Windows shell with the default verb, so the program registered for it opens
 * it, and turns a failure into the system's message text or "error N".
 */
#include "modules/bug_report/browser.hpp"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "platform/win32/wide.hpp"

namespace quorvantel::modules::bug_report {
namespace {

std::string last_error_text(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring w = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  LocalFree(text);
  while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' || w.back() == L'.')) w.pop_back();
  std::string out = platform::win32::narrow(w, platform::win32::Surrogates::replace);
  if (out.empty()) out = "error " + std::to_string(code);
  return out;
}

}  // namespace

std::expected<void, std::string> open_in_browser(const std::string& url) {
  // The shell may hand the address over through COM; the worker thread may have no apartment yet.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring file = platform::win32::widen(url);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // NOASYNC makes the shell finish its work before the call returns, as COM is torn down right
  // after it.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = nullptr;
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  const BOOL ok = ShellExecuteExW(&info);
  // Read before CoUninitialize, which may overwrite the thread's last error.
  const DWORD code = ok ? 0 : GetLastError();
  // S_FALSE, an apartment already there, is a success too and needs its own CoUninitialize;
  // RPC_E_CHANGED_MODE is a failure and must not be balanced.
  if (SUCCEEDED(com)) CoUninitialize();
  if (ok) return {};
  return std::unexpected(last_error_text(code));
}

}  // namespace quorvantel::modules::bug_report
