/*
 * Turns an error code into the system's text. FormatMessageW allocates the buffer, so it goes back
 * through LocalFree once copied.
 */
#include "platform/win32/system_text.hpp"

#include "platform/win32/wide.hpp"

namespace quorvantel::platform::win32 {

std::string system_message(DWORD code, HMODULE module) {
  wchar_t* buf = nullptr;
  // IGNORE_INSERTS leaves marks such as %1 in the text, as there are no arguments to fill them.
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  if (module != nullptr) flags |= FORMAT_MESSAGE_FROM_HMODULE;
  const DWORD n = FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n != 0 && buf != nullptr) text = narrow(std::wstring_view(buf, n), Surrogates::replace);
  if (buf != nullptr) LocalFree(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace quorvantel::platform::win32
