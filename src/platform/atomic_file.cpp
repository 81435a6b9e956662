#include "platform/atomic_file.hpp"

#include <array>
#include <cstddef>

#include "platform/random.hpp"

namespace quorvantel::platform {

std::string atomic_temp_name(const std::string& path) {
  std::array<std::byte, 8> b{};
  if (!fill_random(b)) b = {};  // the exclusive create still refuses a clash
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = path + '.';
  for (auto x : b) {
    out += kHex[std::to_integer<unsigned>(x) >> 4];
    out += kHex[std::to_integer<unsigned>(x) & 0xF];
  }
  out += kAtomicTempSuffix;
  return out;
}

}  // namespace quorvantel::platform
