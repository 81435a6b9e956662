/*
 * Sets up libgcrypt once per process; call_once makes concurrent callers wait for the first run.
 */
#include "util/gcrypt.hpp"

#include <gcrypt.h>

#include <mutex>

namespace quorvantel::util {

void init_gcrypt() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Must come first: it initialises the library.
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

}  // namespace quorvantel::util
