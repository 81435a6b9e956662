#include "platform/autostart.hpp"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/system_text.hpp"
#include "platform/win32/wide.hpp"

namespace quorvantel::platform {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string failure(std::string_view what, LONG code) {
  std::string text(what);
  text += ": ";
  const auto message = win32::system_message(static_cast<DWORD>(code));
  text += message.empty() ? "error " + std::to_string(code) : message;
  return text;
}

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The program a Run value starts: the quoted path, or an unquoted value whole. A value with
// arguments after the quoted path starts the program with them, which we never register.
std::optional<std::wstring_view> command_program(std::wstring_view value) {
  while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
  while (!value.empty() && is_blank(value.back())) value.remove_suffix(1);
  if (value.empty() || value.front() != L'"') return value;
  const auto close = value.find(L'"', 1);
  if (close == std::wstring_view::npos || close + 1 != value.size()) return std::nullopt;
  return value.substr(1, close - 1);
}

// Paths on Windows compare without regard to case.
bool same_path(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace

std::expected<bool, std::string> autostart_registered(const AutostartEntry& entry) {
  const std::wstring name = win32::widen(entry.name);
  std::wstring value(MAX_PATH + 8, L'\0');
  while (true) {
    DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    const LONG r = RegGetValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), RRF_RT_REG_SZ, nullptr, value.data(), &bytes);
    if (r == ERROR_MORE_DATA) {
      value.resize(bytes / sizeof(wchar_t) + 1);
      continue;
    }
    // No value, or one of another type: nothing the system would start.
    if (r == ERROR_FILE_NOT_FOUND || r == ERROR_UNSUPPORTED_TYPE) return false;
    if (r != ERROR_SUCCESS) return std::unexpected(failure("read the Run value", r));
    value.resize(bytes / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    break;
  }
  const auto program = command_program(value);
  return program && same_path(*program, win32::widen(entry.executable));
}

std::expected<void, std::string> register_autostart(const AutostartEntry& entry) {
  // Quoted, so a path with spaces cannot start another program; a quote cannot be quoted.
  if (entry.executable.find('"') != std::string::npos) return std::unexpected("the program's path holds a quote");
  const std::wstring value = L"\"" + win32::widen(entry.executable) + L"\"";
  const std::wstring name = win32::widen(entry.name);
  const LONG r = RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), REG_SZ, value.c_str(),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  if (r != ERROR_SUCCESS) return std::unexpected(failure("write the Run value", r));
  return {};
}

std::expected<void, std::string> unregister_autostart(const AutostartEntry& entry) {
  const std::wstring name = win32::widen(entry.name);
  const LONG r = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, name.c_str());
  if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return std::unexpected(failure("delete the Run value", r));
  return {};
}

std::expected<std::string, std::string> running_executable() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::unexpected(failure("GetModuleFileNameW", static_cast<LONG>(GetLastError())));
    // A full buffer means the path was cut short (the system says so only on newer versions).
    if (n < buffer.size() && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      buffer.resize(n);
      return win32::narrow(buffer);
    }
    if (buffer.size() >= 32768 * 2) return std::unexpected("GetModuleFileNameW: the path is too long");
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace quorvantel::platform
