/*
 * Decides where to look for a cached thumbnail and whether the one found still matches its file.
 * thumbnail_folders_for gives the search order, and thumbnail_is_current judges a candidate by the
 * texts that png_text_chunks collects. All of it works on bytes in memory and opens no files.
 */
#include "modules/shell_preview/thumbnail_cache.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace quorvantel::modules::shell_preview {

namespace {

struct Folder {
  std::string_view name;
  std::uint32_t size;
};
// Must stay in ascending size, as thumbnail_folders_for walks it forwards and then backwards.
constexpr std::array<Folder, 4> folders{{{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}}};

// The caller guarantees four readable bytes from `at`.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

}  // namespace

// For 300 the order is x-large, xx-large, large, normal; above 1024 it runs from xx-large down.
std::vector<std::string_view> thumbnail_folders_for(std::uint32_t size) {
  std::vector<std::string_view> order;
  for (const Folder& f : folders) {
    if (f.size >= size) order.push_back(f.name);
  }
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    if (it->size < size) order.push_back(it->name);
  }
  return order;
}

std::optional<std::map<std::string, std::string>> png_text_chunks(std::span<const std::uint8_t> png) {
  static constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (png.size() < 8 || !std::equal(signature.begin(), signature.end(), png.begin())) return std::nullopt;
  std::map<std::string, std::string> texts;
  std::size_t at = 8;
  // The 12 bytes are a chunk's length, type and CRC. The length check below keeps `at` within the
  // file, so the subtraction never wraps.
  while (png.size() - at >= 12) {
    const std::size_t length = be32(png, at);
    if (length > png.size() - at - 12) return std::nullopt;
    const std::string_view type(reinterpret_cast<const char*>(png.data() + at + 4), 4);
    const auto data = png.subspan(at + 8, length);
    if (type == "IEND") return texts;
    if (type == "tEXt") {
      const std::string_view chunk(reinterpret_cast<const char*>(data.data()), data.size());
      const auto nul = chunk.find('\0');
      // emplace keeps the first text when a keyword repeats.
      if (nul != std::string_view::npos) texts.emplace(chunk.substr(0, nul), chunk.substr(nul + 1));
    }
    at += 12 + length;
  }
  return std::nullopt;
}

bool thumbnail_is_current(std::span<const std::uint8_t> png, std::string_view uri, std::int64_t mtime_seconds) {
  const auto texts = png_text_chunks(png);
  if (!texts) return false;
  const auto u = texts->find("Thumb::URI");
  const auto m = texts->find("Thumb::MTime");
  if (u == texts->end() || m == texts->end() || u->second != uri) return false;
  const std::string& text = m->second;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number, so "1700000000.5" does not match.
  return ec == std::errc{} && end == text.data() + text.size() && value == mtime_seconds;
}

}  // namespace quorvantel::modules::shell_preview
