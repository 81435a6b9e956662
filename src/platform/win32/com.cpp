/*
 * Turns an HRESULT into one line of text, with the system's message first and the code in
 * brackets.
 */
#include "platform/win32/com.hpp"

#include <fmt/format.h>

#include "platform/win32/wide.hpp"

namespace quorvantel::platform::win32 {

std::string hresult_text(HRESULT hr) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message;
  if (length != 0 && buffer != nullptr) message.assign(buffer, length);
  if (buffer != nullptr) LocalFree(buffer);
  // Drops the message's closing full stop and line break so the code can follow: 0x80070005 gives
  // "Access is denied (0x80070005)" on an English system.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' ||
                              message.back() == L'.')) {
    message.pop_back();
  }
  const auto code = fmt::format("0x{:08X}", static_cast<unsigned long>(hr));
  if (message.empty()) return code;
  return fmt::format("{} ({})", narrow(message, Surrogates::replace), code);
}

}  // namespace quorvantel::platform::win32
