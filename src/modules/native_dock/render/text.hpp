#pragma once
// The dock's text services and its kind of a file: single lines measured and drawn with the
// dock's font through the process-wide glyph cache, middle ellipsis, the file category of an
// item from its name, and the item's one-line subtitle (PNG · 1.2 MB). Text is UTF-8; a bad
// sequence reads as U+FFFD; "characters" are code points.

#include <cstdint>
#include <string>
#include <string_view>

#include "modules/native_dock/render/font.hpp"
#include "modules/native_dock/render/raster.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::native_dock::render {

enum class FileCategory : std::uint8_t {
  image,
  video,
  audio,
  archive,
  pdf,
  document,
  spreadsheet,
  presentation,
  text,
  code,
  other,
  folder,
};
inline constexpr std::size_t kFileCategoryCount = 12;

// The category's name as written above ("spreadsheet").
std::string_view category_name(FileCategory category);

FileCategory file_category(const state::StashItem& item);
// At most two parts joined with " · ": the type and the size; may be empty.
std::string item_subtitle(const state::StashItem& item);

// The sum of the characters' unhinted advances; nothing is rasterised.
float measure_text(const FontFace& font, std::string_view text, float size);
// One line whose box top is y; only the colour's red, green and blue count, the alpha comes
// from the opacity and the glyph coverage.
void draw_text(Pixmap& pixmap, const FontFace& font, std::string_view text, float x, float y, float size, Color color,
               float opacity);
// The text, or its beginning, "…" and its end so that it fits; never shorter than four characters.
std::string ellipsize_middle(const FontFace& font, std::string_view text, float size, float max_width);

}  // namespace quorvantel::modules::native_dock::render
