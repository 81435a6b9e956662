/*
 * Converts interface identifiers between text, fields and bytes, and derives those of generic
 * instances. A signature is built from the generic's identifier and its argument, appended to the
 * bytes of a fixed namespace, hashed with SHA-1, and the first 16 bytes of the digest become the
 * identifier. Everything is computed in big-endian order whatever the machine's own, because one
 * differing byte would give an unrelated identifier.
 */
#include "modules/shell_preview/winrt_ids.hpp"

#include <bit>
#include <fmt/format.h>
#include <vector>

namespace quorvantel::modules::shell_preview::winrt {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Negative marks a character that is no hex digit, which no real digit value can be.
  return -1;
}

// Big-endian bytes of the identifier, as name-based UUIDs are hashed and laid out.
std::array<std::uint8_t, 16> guid_bytes(const Guid& g) {
  std::array<std::uint8_t, 16> b{};
  // The shifts run 24, 16, 8, 0, so 0x11f47ad5 becomes 11 f4 7a d5.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(g.data1 >> (24 - 8 * i));
  b[4] = static_cast<std::uint8_t>(g.data2 >> 8);
  b[5] = static_cast<std::uint8_t>(g.data2);
  b[6] = static_cast<std::uint8_t>(g.data3 >> 8);
  b[7] = static_cast<std::uint8_t>(g.data3);
  for (int i = 0; i < 8; ++i) b[8 + i] = g.data4[i];
  return b;
}

// The namespace every parameterized interface identifier is derived in.
constexpr Guid pinterface_namespace{0x11f47ad5, 0x7b73, 0x42c0, {0xab, 0xae, 0x87, 0x8b, 0x1e, 0x16, 0xad, 0xee}};

}  // namespace

std::optional<Guid> parse_guid(std::string_view text) {
  // The length is tested first, which keeps the fixed positions read here and below in range.
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
  std::array<std::uint8_t, 16> b{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    // Steps over a dash between groups. Bytes 0 to 3 are read at 0, 2, 4 and 6; the position is
    // then 8, a dash, so byte 4 is read at 9.
    if (at == 8 || at == 13 || at == 18 || at == 23) ++at;
    const int hi = hex_digit(text[at]), lo = hex_digit(text[at + 1]);
    // Also rejects a dash in the wrong place, as it isn't a hex digit.
    if (hi < 0 || lo < 0) return std::nullopt;
    b[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    at += 2;
  }
  Guid g;
  g.data1 = std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
  g.data2 = static_cast<std::uint16_t>(b[4] << 8 | b[5]);
  g.data3 = static_cast<std::uint16_t>(b[6] << 8 | b[7]);
  for (int i = 0; i < 8; ++i) g.data4[i] = b[8 + i];
  return g;
}

std::string guid_text(const Guid& g) {
  return fmt::format("{:08x}-{:04x}-{:04x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}", g.data1, g.data2,
                     g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
                     g.data4[7]);
}

std::array<std::uint8_t, 20> sha1(std::span<const std::uint8_t> bytes) {
  std::uint32_t h[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
  std::vector<std::uint8_t> message(bytes.begin(), bytes.end());
  const std::uint64_t bit_length = std::uint64_t{bytes.size()} * 8;
  // Padding is a 0x80 byte, zeros up to 56 modulo 64, then the length in eight bytes. A 3-byte
  // message gets 52 zeros and fills one block; a 56-byte one no longer fits and takes two.
  message.push_back(0x80);
  while (message.size() % 64 != 56) message.push_back(0);
  for (int i = 7; i >= 0; --i) message.push_back(static_cast<std::uint8_t>(bit_length >> (8 * i)));

  for (std::size_t block = 0; block < message.size(); block += 64) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
      const std::uint8_t* p = &message[block + 4 * i];
      w[i] = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
    }
    // Stretches the 16 words of the block to 80, each from four earlier ones, so the order of
    // filling matters.
    for (int i = 16; i < 80; ++i) w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      std::uint32_t f, k;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5a827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ed9eba1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8f1bbcdc;
      } else {
        f = b ^ c ^ d;
        k = 0xca62c1d6;
      }
      const std::uint32_t t = std::rotl(a, 5) + f + e + k + w[i];
      // The five variables shift along by one, so they must be assigned from e back to a; the
      // other way round would overwrite values still needed.
      e = d;
      d = c;
      c = std::rotl(b, 30);
      b = a;
      a = t;
    }
    // Adds the block's result to the running state, modulo 2^32, and the next block starts from
    // there.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
  std::array<std::uint8_t, 20> digest{};
  // Writes each word from its highest byte down: byte 5 is h[1] shifted right by 16.
  for (int i = 0; i < 20; ++i) digest[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
  return digest;
}

Guid parameterized_iid(std::string_view signature) {
  const auto ns = guid_bytes(pinterface_namespace);
  std::vector<std::uint8_t> input(ns.begin(), ns.end());
  // The signature is hashed as its exact characters, so case, braces and punctuation all count.
  input.insert(input.end(), signature.begin(), signature.end());
  const auto digest = sha1(input);
  Guid g;
  g.data1 = std::uint32_t{digest[0]} << 24 | std::uint32_t{digest[1]} << 16 | std::uint32_t{digest[2]} << 8 | digest[3];
  g.data2 = static_cast<std::uint16_t>(digest[4] << 8 | digest[5]);
  // The top four bits give way to the version: 0xabcd becomes 0x5bcd.
  g.data3 = static_cast<std::uint16_t>(((digest[6] << 8 | digest[7]) & 0x0fff) | 0x5000);  // version 5
  for (int i = 0; i < 8; ++i) g.data4[i] = digest[8 + i];
  // The top two bits become 10, so this byte falls in 0x80 to 0xbf; 0xff becomes 0xbf.
  g.data4[0] = static_cast<std::uint8_t>((g.data4[0] & 0x3f) | 0x80);  // the RFC 4122 variant
  return g;
}

std::string generic_instance_signature(const Guid& generic, std::string_view argument) {
  // In the format string, doubled braces print one literal brace, and the pair inside them takes
  // the identifier. An argument of u4 ends the text with };u4).
  return fmt::format("pinterface({{{}}};{})", guid_text(generic), argument);
}

}  // namespace quorvantel::modules::shell_preview::winrt
