#pragma once
// Bytes from the operating system's random source.

#include <cstddef>
#include <span>

namespace quorvantel::platform {

// Fills `out` with random bytes; false only when the system source fails.
bool fill_random(std::span<std::byte> out);

}  // namespace quorvantel::platform
