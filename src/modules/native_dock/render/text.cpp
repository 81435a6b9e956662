/*
 * Turns an item's name and size into a category and a subtitle, and lays out single lines of text
 * glyph by glyph. Measuring, drawing and shortening all walk the string by code point; shortening
 * measures one candidate after another until one fits. Drawing takes glyph coverage from the
 * shared cache and blends it straight into the pixmap's bytes, so it has to flush cairo before the
 * first write and mark the surface dirty after the last.
 */
#include "modules/native_dock/render/text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "modules/augment/convert/document/unicode.hpp"
#include "modules/native_dock/render/upper_case.hpp"
#include "util/utf8.hpp"

namespace quorvantel::modules::native_dock::render {
namespace {

using augment::convert::document::next_code_point;

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  std::size_t at = 0;
  while (at < text.size()) out.push_back(next_code_point(text, at));
  return out;
}

std::string to_utf8(std::span<const char32_t> chars) {
  std::string out;
  for (char32_t c : chars) util::append_utf8(out, c);
  return out;
}

// The text after the last "."; the whole name when it has none.
std::string_view extension_of(std::string_view name) {
  // "a.tar.gz" gives "gz", "name." gives an empty string, and "README" gives "README", so a name
  // without a dot is itself looked up as an extension.
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

struct CategoryInfo {
  std::string_view name;
  std::string_view label;  // empty: no label
  std::initializer_list<std::string_view> extensions;
};

// Rows must stay in the order of FileCategory, since the enum value is the index here and
// file_category casts the index back.
const std::array<CategoryInfo, kFileCategoryCount>& categories() {
  static const std::array<CategoryInfo, kFileCategoryCount> table{{
      {"image", "Image", {"png", "jpg", "gif", "bmp", "svg", "ico", "tif", "raw", "cr2", "nef", "jpeg", "webp", "heic",
                          "heif", "avif", "tiff"}},
      {"video", "Video", {"mp4", "mov", "avi", "mkv", "flv", "wmv", "m4v", "mpg", "3gp", "ogv", "webm", "mpeg"}},
      {"audio", "Audio", {"mp3", "wav", "ogg", "m4a", "aac", "wma", "flac", "opus", "aiff"}},
      {"archive", "Archive", {"7z", "gz", "xz", "zip", "rar", "tar", "bz2", "zst"}},
      {"pdf", "PDF", {"pdf"}},
      {"document", "Document", {"doc", "odt", "rtf", "docx", "pages"}},
      {"spreadsheet", "Sheet", {"xls", "csv", "ods", "xlsx", "numbers"}},
      {"presentation", "Slides", {"ppt", "odp", "key", "pptx"}},
      {"text", "Text", {"md", "txt", "log", "cfg", "ini"}},
      {"code", "Code", {"c", "h", "rs", "ts", "js", "py", "cc", "cs", "go", "rb", "sh", "kt", "tsx", "jsx", "cpp",
                        "hpp", "php", "css", "xml", "yml", "bat", "ps1", "sql", "java", "html", "scss", "json", "yaml",
                        "toml", "swift"}},
      {"other", "", {}},
      {"folder", "Folder", {}},
  }};
  return table;
}

const CategoryInfo& info(FileCategory c) { return categories()[static_cast<std::size_t>(c)]; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    // Only ASCII letters change; the bytes of multi-byte UTF-8 characters fall outside this range
    // and pass through intact.
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

// n / unit with `decimals` digits, exact halves to the even digit (to_chars rounds correctly).
std::string format_size(double value, int decimals, std::string_view unit) {
  // If the conversion fails, the digits are left out and only the space and unit remain.
  std::array<char, 64> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                 decimals);
  std::string out(buffer.data(), ec == std::errc{} ? end : buffer.data());
  out += ' ';
  out += unit;
  return out;
}

// The unit is chosen before rounding, so 1048575 bytes read "1024 KB", not "1.0 MB". Halves go to
// even: 1536 and 2560 bytes both read "2 KB".
std::string size_part(std::uint64_t n) {
  constexpr std::uint64_t kib = 1024, mib = kib * 1024, gib = mib * 1024;
  if (n < kib) return format_size(static_cast<double>(n), 0, "B");
  if (n < mib) return format_size(static_cast<double>(n) / 1024.0, 0, "KB");
  if (n < gib) return format_size(static_cast<double>(n) / 1048576.0, 1, "MB");
  return format_size(static_cast<double>(n) / 1073741824.0, 1, "GB");
}

// Integer part toward zero, saturating; not a number gives 0.
std::int32_t trunc_i32(float v) {
  if (std::isnan(v)) return 0;
  // The float constant is really 2147483648, the first value that does not fit. Casting an
  // out-of-range float is undefined, so both ends are caught before the cast.
  if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Blends a solid colour into premultiplied pixels, with coverage times opacity as the weight.
// Parts of the glyph beyond the pixmap's edges are skipped; the index relies on rows being exactly
// four bytes per pixel.
void blend_glyph(Pixmap& pixmap, const CachedGlyph& glyph, std::int64_t x0, std::int64_t y0, Color color, float a0) {
  auto bytes = pixmap.bytes();
  const std::int64_t w = pixmap.width(), h = pixmap.height();
  const float channel[3] = {static_cast<float>(blue_of(color)), static_cast<float>(green_of(color)),
                            static_cast<float>(red_of(color))};  // memory order B, G, R
  for (std::uint32_t row = 0; row < glyph.height; ++row) {
    const std::int64_t py = y0 + row;
    if (py < 0 || py >= h) continue;
    for (std::uint32_t col = 0; col < glyph.width; ++col) {
      const std::int64_t px = x0 + col;
      const std::uint8_t v = glyph.coverage[std::size_t{row} * glyph.width + col];
      if (v == 0 || px < 0 || px >= w) continue;
      const float alpha = static_cast<float>(v) / 255.0f * a0;
      if (!(alpha > 0)) continue;
      std::uint8_t* d = bytes.data() + static_cast<std::size_t>(py * w + px) * 4;
      // Full coverage at opacity 0.5 takes a channel from 100 to 150 for a source of 200. The
      // fraction is cut off, not rounded: alpha over an empty pixel becomes 127, from 127.5.
      auto mix = [alpha](std::uint8_t dst, float src) {
        return static_cast<std::uint8_t>(std::clamp(dst * (1 - alpha) + alpha * src, 0.0f, 255.0f));
      };
      for (int c = 0; c < 3; ++c) d[c] = mix(d[c], channel[c]);
      d[3] = mix(d[3], 255.0f);
    }
  }
}

}  // namespace

std::string_view category_name(FileCategory category) { return info(category).name; }

FileCategory file_category(const state::StashItem& item) {
  // Checked before the name, so a folder called "photos.zip" is not an archive.
  if (item.kind == state::StashItemKind::folder) return FileCategory::folder;
  const std::string ext = ascii_lower(extension_of(item.name));
  if (ext.empty()) return FileCategory::other;
  for (std::size_t i = 0; i < kFileCategoryCount; ++i) {
    if (std::ranges::find(categories()[i].extensions, ext) != categories()[i].extensions.end()) {
      return static_cast<FileCategory>(i);
    }
  }
  return FileCategory::other;
}

std::string item_subtitle(const state::StashItem& item) {
  std::string out;
  const std::string_view ext = extension_of(item.name);
  // The limit counts bytes. "a.png" shows "PNG", while "a.numbers", with seven, shows its category
  // label "Sheet"; a long extension of no known category shows no type at all.
  if (!ext.empty() && ext.size() <= 6) {
    out = to_upper(ext);
  } else if (ext.size() >= 7) {
    out = info(file_category(item)).label;
  }
  // A size of zero is left out together with the separator.
  if (item.sizeBytes != 0) {
    if (!out.empty()) out += " \u00b7 ";
    out += size_part(item.sizeBytes);
  }
  return out;
}

float measure_text(const FontFace& font, std::string_view text, float size) {
  float width = 0;
  std::size_t at = 0;
  while (at < text.size()) width += font.advance(font.glyph_index(next_code_point(text, at)), size);
  return width;
}

void draw_text(Pixmap& pixmap, const FontFace& font, std::string_view text, float x, float y, float size, Color color,
               float opacity) {
  const float a0 = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
  if (a0 <= 0.005f) return;
  // The baseline sits 0.8 of the size below the top, each term cut to whole pixels: y 10.6 at size
  // 14 gives 10 + 11 = 21.
  const std::int64_t baseline = std::int64_t{trunc_i32(y)} + trunc_i32(0.8f * size);
  float pen = 0;
  GlyphCache& cache = GlyphCache::instance();
  (void)pixmap.bytes();  // flushes cairo's pending work before the bytes are written directly
  std::size_t at = 0;
  while (at < text.size()) {
    auto glyph = cache.glyph(font, next_code_point(text, at), size);
    // The pen keeps its fraction from glyph to glyph, so rounding does not add up along the line;
    // only the position used is cut. x 3.7 with pen 2.6 lands at 3 + 2 = 5, before xmin.
    const std::int64_t x0 = std::int64_t{trunc_i32(x)} + trunc_i32(pen) + glyph->xmin;
    // ymin is the glyph's bottom edge measured upwards from the baseline: baseline 21, ymin -3 and
    // height 10 put the top row at 14.
    const std::int64_t y0 = baseline - glyph->ymin - std::int64_t{glyph->height};
    blend_glyph(pixmap, *glyph, x0, y0, color, a0);
    pen += glyph->advance;
  }
  pixmap.mark_dirty();
}

std::string ellipsize_middle(const FontFace& font, std::string_view text, float size, float max_width) {
  if (measure_text(font, text, size) <= max_width) return std::string(text);
  const std::vector<char32_t> chars = code_points(text);
  const std::size_t n = chars.size();
  // t counts the characters of the result, ellipsis included. It starts one below the full length,
  // but at four for texts under six characters.
  std::size_t t = n >= 6 ? n - 1 : 4;
  while (true) {
    std::string candidate;
    if (t < n) {
      // The odd character goes to the end: t = 8 keeps three in front and four behind, t = 4 keeps
      // one and two.
      const std::size_t head = (t - 1) / 2;
      const std::size_t tail = t - 1 - head;
      candidate = to_utf8(std::span(chars).first(head)) + "\u2026" + to_utf8(std::span(chars).last(tail));
    } else {
      candidate = std::string(text);
    }
    // At four characters the candidate is returned even when it is still too wide, which also
    // guarantees that the loop ends.
    if (t < 5 || measure_text(font, candidate, size) <= max_width) return candidate;
    --t;
  }
}

}  // namespace quorvantel::modules::native_dock::render
