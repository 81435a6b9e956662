/*
 * Loads a font with FreeType and turns its characters into coverage bitmaps. A face owns the
 * font's bytes and the FreeType objects behind one lock, and copies of the face share them. The
 * cache asks the face for a glyph's index and bitmap on a miss and afterwards hands out shared,
 * read-only results. Face ids are part of the cache key, which keeps glyphs of different fonts
 * apart.
 */
#include "modules/native_dock/render/font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "log/log.hpp"
#include "platform/atomic_file.hpp"

namespace quorvantel::modules::native_dock::render {
namespace {

constexpr FT_Int32 kLoadFlags = FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP;

// Each parsed face takes a new number. An address could be reused by a later face and would then
// match old cache entries.
std::atomic<std::uint64_t> next_face_id{1};

// Sizes FreeType can take in 26.6 (and that give a glyph at all).
bool usable_size(float size) { return std::isfinite(size) && size > 0 && size < 32768; }

}  // namespace

struct FontFace::Impl {
  // A face is not safe to use from two threads at once.
  std::mutex mutex;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string bytes;  // FreeType reads from these for the life of the face
  std::uint64_t id = 0;
  float current_size = -1;

  // The face must go before its library. The bytes are a member and outlive this body, so they are
  // still there while FreeType closes the face.
  ~Impl() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }

  bool set_size(float size) {
    if (size == current_size) return true;
    // FreeType takes sizes in 1/64 units, so 12.5 becomes 800; at 72 dpi one point equals one
    // pixel.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72) != 0) return false;
    current_size = size;
    return true;
  }

  // The caller must hold the mutex and keep it while reading the result, because the glyph lands
  // in the face's single slot and the next load overwrites it.
  bool load(std::uint32_t glyph, float size) {
    return usable_size(size) && set_size(size) && FT_Load_Glyph(face, glyph, kLoadFlags) == 0;
  }
};

std::optional<FontFace> FontFace::from_bytes(std::string bytes) {
  auto impl = std::make_shared<Impl>();
  // Moved into their final place before the face is opened, as FreeType keeps the pointer and does
  // not copy the data.
  impl->bytes = std::move(bytes);
  if (FT_Init_FreeType(&impl->library) != 0) return std::nullopt;
  if (FT_New_Memory_Face(impl->library, reinterpret_cast<const FT_Byte*>(impl->bytes.data()),
                         static_cast<FT_Long>(impl->bytes.size()), 0, &impl->face) != 0) {
    // Keeps the destructor from closing a face that was never opened; it still frees the library.
    impl->face = nullptr;
    return std::nullopt;
  }
  impl->id = next_face_id.fetch_add(1);
  FontFace face;
  face.impl_ = std::move(impl);
  return face;
}

std::optional<FontFace> FontFace::load(const std::filesystem::path& path) {
  auto bytes = platform::read_file(path.generic_string());
  if (!bytes) return std::nullopt;
  return from_bytes(std::move(*bytes));
}

std::uint32_t FontFace::glyph_index(char32_t c) const {
  std::lock_guard lock(impl_->mutex);
  return FT_Get_Char_Index(impl_->face, static_cast<FT_ULong>(c));
}

float FontFace::advance(std::uint32_t glyph, float size) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->load(glyph, size)) return 0;
  // The linear advance is a 16.16 fixed-point number: 491520 / 65536 = 7.5 pixels.
  return static_cast<float>(impl_->face->glyph->linearHoriAdvance) / 65536.0f;
}

std::optional<CachedGlyph> FontFace::rasterise(std::uint32_t glyph, float size) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->load(glyph, size)) return std::nullopt;
  FT_GlyphSlot slot = impl_->face->glyph;
  CachedGlyph out;
  out.advance = static_cast<float>(slot->linearHoriAdvance) / 65536.0f;
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return out;  // no ink, still an advance
  const FT_Bitmap& bitmap = slot->bitmap;
  out.xmin = slot->bitmap_left;
  // The slot gives the top row's height above the baseline. A top of 9 with 12 rows puts the
  // bottom at -3, below the baseline.
  out.ymin = slot->bitmap_top - static_cast<std::int32_t>(bitmap.rows);
  out.width = bitmap.width;
  out.height = bitmap.rows;
  out.coverage.resize(std::size_t{bitmap.width} * bitmap.rows);
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    // Copied row by row because FreeType's rows may be padded to a wider pitch, while coverage is
    // packed to the exact width.
    std::memcpy(out.coverage.data() + std::size_t{row} * bitmap.width,
                bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch, bitmap.width);
  }
  return out;
}

std::uint64_t FontFace::id() const { return impl_->id; }

std::optional<FontFace> load_dock_font(const std::optional<std::filesystem::path>& file) {
  if (file) {
    if (auto face = FontFace::load(*file)) return face;
  }
  log::warn("quorvantel_lib::modules::native_dock", "dock: no usable font at {}; drawing without text",
            file ? file->generic_string() : std::string("(no font file named)"));
  return std::nullopt;
}

std::size_t GlyphCache::KeyHash::operator()(const Key& k) const {
  std::uint64_t h = k.face * 0x9E3779B97F4A7C15ull;
  h ^= (std::uint64_t{k.code} << 32 | k.size_bits) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
  return static_cast<std::size_t>(h);
}

GlyphCache& GlyphCache::instance() {
  static GlyphCache* cache = new GlyphCache();  // never destroyed: glyphs may be drawn at exit
  return *cache;
}

std::shared_ptr<const CachedGlyph> GlyphCache::glyph(const FontFace& face, char32_t c, float size) {
  // The size is compared by its bits, so even slightly different sizes get separate entries.
  const Key key{face.id(), static_cast<std::uint32_t>(c), std::bit_cast<std::uint32_t>(size)};
  {
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(key); it != entries_.end()) return it->second;
  }
  auto made = face.rasterise(face.glyph_index(c), size);
  // A glyph that cannot be rendered is cached as an empty one, so callers never get null and the
  // failure is not tried again while the entry stays.
  auto glyph = std::make_shared<const CachedGlyph>(made ? std::move(*made) : CachedGlyph{});
  std::lock_guard lock(mutex_);
  // Two threads may have missed and rendered the same glyph; the later one replaces the entry,
  // which needs no eviction. Glyphs already handed out live on through their shared pointers.
  if (entries_.size() >= kCapacity && !entries_.contains(key)) entries_.erase(entries_.begin());
  entries_.insert_or_assign(key, glyph);
  return glyph;
}

std::size_t GlyphCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace quorvantel::modules::native_dock::render
