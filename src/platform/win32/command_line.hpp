#pragma once
// One argument of a Windows command line, written so that CommandLineToArgvW (and the C
// runtime) read it back unchanged.

#include <string>
#include <string_view>

namespace quorvantel::platform::win32 {

// Quoted when empty or holding a space, tab, line break or quote; inside quotes every run of
// backslashes before a quote (or before the closing quote) is doubled, and a quote escaped.
std::wstring quote_argument(std::wstring_view argument);

}  // namespace quorvantel::platform::win32
