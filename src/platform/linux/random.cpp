/*
 * Loops over getrandom until the buffer is full or a call fails.
 */
#include "platform/random.hpp"

#include <sys/random.h>

#include <cerrno>

namespace quorvantel::platform {

bool fill_random(std::span<std::byte> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A large request can return short, so the next pass asks for the rest.
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace quorvantel::platform
