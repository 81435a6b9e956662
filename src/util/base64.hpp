#pragma once
// Standard Base64 (RFC 4648 alphabet, padded, no line breaks), for data URLs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvantel::util {

std::string base64_encode(std::span<const std::uint8_t> bytes);
// Decodes leniently: characters outside the alphabet (padding, line breaks) are skipped.
std::vector<std::uint8_t> base64_decode(std::string_view text);

// Strict decoding of the same form: the length a multiple of four, padding only at the end,
// nothing outside the alphabet, unused bits zero. None when the text is not such Base64.
std::optional<std::string> base64_decode_strict(std::string_view text);

}  // namespace quorvantel::util
