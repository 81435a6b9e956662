#pragma once
// WTF-8: UTF-16 with unpaired surrogates kept, written as UTF-8 would write them.

#include <string>
#include <string_view>

namespace quorvantel::platform::win32 {

enum class Surrogates : unsigned char { keep, replace };

std::string narrow(std::wstring_view wide, Surrogates mode = Surrogates::keep);
std::wstring widen(std::string_view text);
bool has_unpaired_surrogate(std::wstring_view wide);

}  // namespace quorvantel::platform::win32
