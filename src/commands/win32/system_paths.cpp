#include "commands/open_path.hpp"

#include <array>

namespace quorvantel::commands {

std::span<const std::string_view> system_path_prefixes() {
  static constexpr std::array<std::string_view, 4> prefixes{"c:\\windows\\", "c:\\program files\\",
                                                            "c:\\program files (x86)\\", "c:\\programdata\\"};
  return prefixes;
}

namespace {
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

// \\.\ names a device; \\?\ (or its forward-slash form) is a file path only before a drive
// ("C:") or "UNC\"; anything else after it is a device or volume name.
bool is_device_path(std::string_view text) {
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  if (text.size() < 4 || !sep(text[0]) || !sep(text[1]) || !sep(text[3])) return false;
  if (text[2] == '.') return true;
  if (text[2] != '?') return false;
  const std::string_view rest = text.substr(4);
  if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':') return false;
  if (rest.size() >= 4 && (rest[0] == 'U' || rest[0] == 'u') && (rest[1] == 'N' || rest[1] == 'n') &&
      (rest[2] == 'C' || rest[2] == 'c') && sep(rest[3]))
    return false;
  return true;
}

}  // namespace quorvantel::commands
