#include "modules/augment/archive/entry_names.hpp"

#include "util/ascii.hpp"

#include <array>
#include <cstdint>

namespace quorvantel::modules::augment::archive {
namespace {

constexpr auto iequals = util::ascii_iequal;

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9 and LPT0-9 (also with the superscript digits
// Windows accepts), whatever follows the first dot and whatever trailing spaces precede it.
bool is_device_name(std::string_view component) {
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (std::string_view d : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
    if (iequals(base, d)) return true;
  }
  if (base.size() < 4) return false;
  const std::string_view head = base.substr(0, 3);
  if (!iequals(head, "com") && !iequals(head, "lpt")) return false;
  const std::string_view tail = base.substr(3);
  if (tail.size() == 1 && tail[0] >= '0' && tail[0] <= '9') return true;
  // ¹ ² ³ in UTF-8.
  return tail == "\xC2\xB9" || tail == "\xC2\xB2" || tail == "\xC2\xB3";
}

bool forbidden_char(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return true;
  switch (c) {
    case '\\':
    case ':':
    case '<':
    case '>':
    case '"':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool entry_name_is_safe(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.size() > max_entry_name) return false;
  for (unsigned char c : name) {
    if (forbidden_char(c)) return false;
  }
  std::int64_t depth = 0;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view c = name.substr(start, end - start);
    start = end + 1;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (--depth < 0) return false;
      continue;
    }
    // Windows drops trailing dots and spaces, so "..." and ".. " would mean "..", and
    // "a." would collide with "a".
    if (c.back() == '.' || c.back() == ' ') return false;
    if (is_device_name(c)) return false;
    if (++depth > max_entry_depth) return false;
  }
  return true;
}

}  // namespace quorvantel::modules::augment::archive
