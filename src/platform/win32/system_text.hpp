#pragma once
// The system's own text for an error code, without its trailing line break; empty when the
// system has none. A module adds its own message table (WinHTTP's codes live in its DLL).

#include <windows.h>

#include <string>

namespace quorvantel::platform::win32 {

std::string system_message(DWORD code, HMODULE module = nullptr);

}  // namespace quorvantel::platform::win32
