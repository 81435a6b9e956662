/*
 * Fills a buffer from the system's preferred random generator, in pieces of at most 1 MiB because
 * the call takes a 32-bit length. After a false result the buffer may be partly filled.
 */
#include "platform/random.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

namespace quorvantel::platform {

bool fill_random(std::span<std::byte> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - done, 1u << 20));
    if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data() + done), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
      return false;
    done += chunk;
  }
  return true;
}

}  // namespace quorvantel::platform
