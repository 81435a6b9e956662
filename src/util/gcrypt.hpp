#pragma once
// libgcrypt's one-time set-up (no secure memory pool: the keys are short-lived and ours).

namespace quorvantel::util {

// Safe to call from any thread, any number of times.
void init_gcrypt();

}  // namespace quorvantel::util
