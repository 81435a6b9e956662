/*
 * Builds a ZIP archive in a string from entries taken as they are, with no check on names,
 * duplicates or sizes. Each entry's local header and data go straight to the output while its
 * central directory record gathers in a second string. That string is appended after the last
 * entry, followed by the end record that tells where it starts.
 */
#pragma once
// Hand-built ZIP files for tests: any entry name, claimed size or file type, which no
// well-behaved writer would produce. Entries are stored (method 0) unless told otherwise.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvantel::testing {

struct RawEntry {
  std::string name;
  std::string data;
  std::uint32_t unix_mode = 0100644;
  std::uint16_t method = 0;                  // 8: `data` is already a Deflate stream
  // Goes into both headers, while the compressed size beside it stays the true length of data.
  std::int64_t claimed_size = -1;            // the uncompressed size written; -1: data's length
};

inline std::uint32_t crc32_of(std::string_view bytes) {
  // The table is built once, on the first call.
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

inline std::string raw_zip(const std::vector<RawEntry>& entries) {
  std::string out, central;
  auto u16 = [](std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  // Low half first, so the signature 0x04034b50 comes out as the bytes 50 4B 03 04.
  auto u32 = [&](std::string& s, std::uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  for (const auto& e : entries) {
    // Taken before the header is written, because the central record must point at its start.
    const auto offset = static_cast<std::uint32_t>(out.size());
    // Entries with another method carry a CRC of 0, as data is then not the plain content.
    const std::uint32_t crc = e.method == 0 ? crc32_of(e.data) : 0;
    const auto size = static_cast<std::uint32_t>(e.claimed_size < 0 ? e.data.size() : e.claimed_size);
    const auto name_len = static_cast<std::uint32_t>(e.name.size());
    u32(out, 0x04034b50);
    // Date 33 is 1 << 5 | 1, month 1 and day 1 of 1980; a date of 0 would have no valid month.
    u16(out, 20), u16(out, 0), u16(out, e.method), u16(out, 0), u16(out, 33);
    u32(out, crc), u32(out, static_cast<std::uint32_t>(e.data.size())), u32(out, size);
    u16(out, name_len), u16(out, 0);
    out += e.name;
    out += e.data;
    u32(central, 0x02014b50);
    // The high byte 3 names Unix as the host, which makes readers take the mode from the upper
    // half of the external attributes.
    u16(central, 0x0314), u16(central, 20), u16(central, 0), u16(central, e.method), u16(central, 0), u16(central, 33);
    u32(central, crc), u32(central, static_cast<std::uint32_t>(e.data.size())), u32(central, size);
    u16(central, name_len), u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0);
    u32(central, e.unix_mode << 16), u32(central, offset);
    central += e.name;
  }
  const auto cd_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  u32(out, 0x06054b50);
  u16(out, 0), u16(out, 0);
  // Counts are cut to 16 bits, so keep below 65536 entries.
  u16(out, static_cast<std::uint32_t>(entries.size())), u16(out, static_cast<std::uint32_t>(entries.size()));
  u32(out, static_cast<std::uint32_t>(central.size())), u32(out, cd_offset), u16(out, 0);
  return out;
}

}  // namespace quorvantel::testing
