/*
 * Converts between the UTF-16 of Windows paths and UTF-8 or WTF-8, and builds the path helpers on
 * that. By default an unpaired surrogate passes through narrow and widen as itself, so a path
 * survives the trip to text and back. Callers that need real Unicode choose how such a path ends:
 * path_to_unicode gives nothing, while path_to_display puts U+FFFD in place of the bad unit.
 */
#include "platform/names.hpp"

#include <windows.h>

#include "platform/win32/wide.hpp"
#include "util/utf8.hpp"

namespace quorvantel::platform {
namespace win32 {

namespace {
bool high(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool low(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
}  // namespace

std::string narrow(std::wstring_view w, Surrogates mode) {
  std::string out;
  out.reserve(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    char32_t cp = w[i];
    if (high(w[i]) && i + 1 < w.size() && low(w[i + 1])) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      cp = 0x10000 + ((static_cast<char32_t>(w[i]) - 0xD800) << 10) + (static_cast<char32_t>(w[i + 1]) - 0xDC00);
      ++i;
    } else if ((high(w[i]) || low(w[i])) && mode == Surrogates::replace) {
      cp = 0xFFFD;
    }
    util::append_utf8(out, cp);
  }
  return out;
}

std::wstring widen(std::string_view s) {
  std::wstring out;
  out.reserve(s.size());
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  for (std::size_t i = 0; i < s.size();) {
    const unsigned c = b(i);
    // A stray continuation byte, or a sequence cut short by the end of the text, keeps these
    // values: one U+FFFD, and one byte consumed, so the loop moves on.
    char32_t cp = 0xFFFD;
    std::size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xC0 && c < 0xE0 && i + 1 < s.size()) {
      cp = ((c & 0x1F) << 6) | (b(i + 1) & 0x3F);
      n = 2;
    } else if (c >= 0xE0 && c < 0xF0 && i + 2 < s.size()) {
      // Encoded surrogates decode as themselves: that is what makes WTF-8 lossless.
      cp = ((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
      n = 3;
    } else if (c >= 0xF0 && i + 3 < s.size()) {
      cp = ((c & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
      n = 4;
    }
    // Above 0xFFFF a pair is needed: 0x1F600 less 0x10000 is 0xF600, which splits into D83D and
    // DE00.
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (cp >> 10));
      out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<wchar_t>(cp > 0x10FFFF ? 0xFFFD : cp);
    }
    i += n;
  }
  return out;
}

bool has_unpaired_surrogate(std::wstring_view w) {
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (high(w[i]) && i + 1 < w.size() && low(w[i + 1])) {
      ++i;
    } else if (high(w[i]) || low(w[i])) {
      return true;
    }
  }
  return false;
}

}  // namespace win32

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(win32::widen(text)); }

std::string path_to_utf8(const std::filesystem::path& path) { return win32::narrow(path.native()); }

std::optional<std::string> path_to_unicode(const std::filesystem::path& path) {
  if (win32::has_unpaired_surrogate(path.native())) return std::nullopt;
  return win32::narrow(path.native());
}

std::string path_to_display(const std::filesystem::path& path) {
  return win32::narrow(path.native(), win32::Surrogates::replace);
}

// Ordinal and case-blind, so Readme equals README whatever the user's language. The -1 lengths
// mean that both strings end at their zero.
bool same_component(const std::filesystem::path& a, const std::filesystem::path& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace quorvantel::platform
