/*
 * Makes version 4 UUIDs from 16 random bytes and checks the shape of UUID text; if the random
 * source fails, the process ends instead of returning an id.
 */
#include "util/uuid.hpp"

#include <array>
#include <cstdlib>
#include <cstddef>

#include "log/log.hpp"
#include "platform/random.hpp"
#include "util/ascii.hpp"

namespace quorvantel::util {

std::string new_uuid_v4() {
  std::array<std::byte, 16> b{};
  if (!platform::fill_random(b)) {
    log::error("quorvantel_lib::util", "uuid: the system random source failed");
    std::abort();
  }
  // Byte 6 gets version 4 in its high half (AB becomes 4B), byte 8 the variant bits 10 (FF becomes
  // BF).
  b[6] = (b[6] & std::byte{0x0F}) | std::byte{0x40};
  b[8] = (b[8] & std::byte{0x3F}) | std::byte{0x80};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    const auto v = std::to_integer<unsigned>(b[i]);
    out += kHex[v >> 4];
    out += kHex[v & 0xF];
  }
  return out;
}

bool is_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Offsets of the hyphens in the 8-4-4-4-12 grouping.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!is_hex_digit(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace quorvantel::util
