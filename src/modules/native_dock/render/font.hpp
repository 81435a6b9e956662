#pragma once
// The dock's font face and its glyph cache. A face is made from bytes our own file layer read
// (never a path handed to FreeType: on Windows that would go through the ANSI code page).
// Glyphs are rendered grayscale with light hinting; advances are the unhinted ones, so a
// measured width is not rounded. Only this unit and raster.* see FreeType or cairo.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvantel::modules::native_dock::render {

struct CachedGlyph {
  std::int32_t xmin = 0;  // left offset of the bitmap from the pen
  std::int32_t ymin = 0;  // bottom of the bitmap above the baseline
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float advance = 0;
  std::vector<std::uint8_t> coverage;  // width x height, rows top-down
};

class FontFace {
 public:
  // Collection index 0; none when FreeType cannot parse the bytes.
  static std::optional<FontFace> from_bytes(std::string bytes);
  // Reads the file whole; none when it cannot be read or parsed.
  static std::optional<FontFace> load(const std::filesystem::path& path);

  // 0 when the face has no glyph for the character.
  std::uint32_t glyph_index(char32_t c) const;
  // The glyph's unhinted advance at a pixel size; nothing is rasterised.
  float advance(std::uint32_t glyph, float size) const;
  // The coverage bitmap and metrics of a glyph at a pixel size; none when it cannot be rendered.
  std::optional<CachedGlyph> rasterise(std::uint32_t glyph, float size) const;

  // Tells faces apart in the glyph cache.
  std::uint64_t id() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// The dock's font from the file the system names (platform/fonts.hpp); none, with one
// warning, when no file is named or it is unusable: the dock then draws no text.
std::optional<FontFace> load_dock_font(const std::optional<std::filesystem::path>& file);

// Glyphs by (face, character, size). At most kCapacity entries: a new one beyond evicts one
// arbitrary entry. The lock is held only to look up and insert, never while rasterising.
class GlyphCache {
 public:
  static constexpr std::size_t kCapacity = 1024;

  // The process-wide cache, created on first use and never destroyed.
  static GlyphCache& instance();

  std::shared_ptr<const CachedGlyph> glyph(const FontFace& face, char32_t c, float size);
  std::size_t size() const;

 private:
  struct Key {
    std::uint64_t face;
    std::uint32_t code;
    std::uint32_t size_bits;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  mutable std::mutex mutex_;
  std::unordered_map<Key, std::shared_ptr<const CachedGlyph>, KeyHash> entries_;
};

}  // namespace quorvantel::modules::native_dock::render
