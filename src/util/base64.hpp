#pragma once
// Standard Base64 (RFC 4648 alphabet, padded, no line breaks), for data URLs.

#include <cstdint>
#include <span>
#include <string>

namespace quorvantel::util {

std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace quorvantel::util
