/*
 * Checks the text side of a tile: the category and subtitle derived from an item's name, the width
 * of text, the glyph cache, shortening and blending. Measuring works from font advances and leaves
 * the shared glyph cache alone, whereas drawing takes coverage bitmaps from it. Two DejaVu faces
 * serve the tests; the fixed-width one lets expected widths be counted in characters. Names and
 * texts are UTF-8, and several cases use multi-byte letters to tell bytes from characters.
 */
#include "modules/native_dock/render/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/fonts.hpp"

namespace quorvantel::modules::native_dock::render {
namespace {

state::StashItem item(std::string name, std::uint64_t size = 0,
                      state::StashItemKind kind = state::StashItemKind::file) {
  state::StashItem out;
  out.id = "id";
  out.name = std::move(name);
  out.sizeBytes = size;
  out.kind = kind;
  return out;
}

// Loaded on first use and kept until the program ends, so the references handed out stay valid and
// the tests share one face.
const FontFace& mono() {
  static const FontFace face = *FontFace::load(testing::dejavu_font("DejaVuSansMono.ttf"));
  return face;
}
const FontFace& sans() {
  static const FontFace face = *FontFace::load(testing::dejavu_font("DejaVuSans.ttf"));
  return face;
}

TEST(FileCategory, ByExtension) {
  struct Case {
    const char* name;
    state::StashItemKind kind;
    FileCategory category;
  };
  using K = state::StashItemKind;
  // Only the part after the last dot counts, in either case, so archive.tar.gz goes by gz. Without
  // a dot the whole name is looked up, which makes md a text file; a trailing dot leaves nothing
  // to look up. The folder kind wins over the extension.
  const Case cases[] = {
      {"Report.final.PDF", K::file, FileCategory::pdf},  {"archive.tar.gz", K::file, FileCategory::archive},
      {"Makefile", K::file, FileCategory::other},         {"md", K::file, FileCategory::text},
      {"photo.", K::file, FileCategory::other},           {"a.cs", K::file, FileCategory::code},
      {"a.csv", K::file, FileCategory::spreadsheet},      {"a.JPEG", K::image, FileCategory::image},
      {"clip.webm", K::file, FileCategory::video},        {"song.FLAC", K::file, FileCategory::audio},
      {"deck.key", K::file, FileCategory::presentation}, {"letter.pages", K::file, FileCategory::document},
      {"app.zip", K::file, FileCategory::archive},        {"src.png", K::folder, FileCategory::folder},
      {"x.\xC3\x89TE", K::file, FileCategory::other},
  };
  for (const Case& c : cases) EXPECT_EQ(file_category(item(c.name, 0, c.kind)), c.category) << c.name;
}

TEST(ItemSubtitle, TypeAndSize) {
  struct Case {
    const char* name;
    std::uint64_t size;
    state::StashItemKind kind;
    const char* subtitle;
  };
  using K = state::StashItemKind;
  // A short extension is its own label, in upper case; a long one gives way to the category's
  // label, so numbers becomes Sheet. Length counts in bytes: 5 still pass and 7 do not. The unit
  // is chosen before rounding, so 1048575 bytes read 1024 KB and not 1.0 MB. A size of 0 drops
  // both the number and the separator.
  const Case cases[] = {
      {"a.png", 1536, K::file, "PNG \u00b7 2 KB"},
      {"a.png", 1048575, K::file, "PNG \u00b7 1024 KB"},
      {"a.png", 1048576, K::file, "PNG \u00b7 1.0 MB"},
      {"a.png", 0, K::file, "PNG"},
      {"a.png", 1023, K::file, "PNG \u00b7 1023 B"},
      {"a.png", 2560, K::file, "PNG \u00b7 2 KB"},           // 2.5: an exact half goes to the even digit
      {"a.png", 3584, K::file, "PNG \u00b7 4 KB"},           // 3.5
      {"a.bin", 1073741824, K::file, "BIN \u00b7 1.0 GB"},
      {"src", 0, K::folder, "SRC"},
      {"Documents", 4096, K::folder, "Folder \u00b7 4 KB"},
      {"sheet.numbers", 0, K::file, "Sheet"},
      {"data.unknownext", 12288, K::file, "12 KB"},          // other: no label
      {"photo.", 10, K::file, "10 B"},
      {"x.\xC3\x9F", 0, K::file, "SS"},                         // ß upper-cases to SS
      {"r\xC3\xA9sum\xC3\xA9.stra\xC3\x9F" "e", 0, K::file, ""},  // 7 bytes: the label of other (none)
      {"x.\xC3\xA9t\xC3\xA9", 0, K::file, "\xC3\x89T\xC3\x89"},
      {"x.\xEF\xAC\x81", 0, K::file, "FI"},  // the fi ligature
  };
  for (const Case& c : cases) EXPECT_EQ(item_subtitle(item(c.name, c.size, c.kind)), c.subtitle) << c.name;
}

TEST(MeasureText, SumsUnhintedAdvances) {
  // The advance is 13.5 x 1233 / 2048, about 8.128 pixels; rounding to whole pixels would give 8
  // and miss the tolerance.
  const float size = 13.5f;
  const float a = measure_text(mono(), "a", size);
  // DejaVu Sans Mono: 1233 of 2048 font units per character, not rounded to pixels.
  EXPECT_NEAR(a, size * 1233.0f / 2048.0f, 1e-3);
  EXPECT_FLOAT_EQ(measure_text(mono(), "abc", size), 3 * a);
  EXPECT_EQ(measure_text(mono(), "", size), 0);
  // A bad byte reads as U+FFFD, one character.
  EXPECT_FLOAT_EQ(measure_text(mono(), "a\xFF", size), a + measure_text(mono(), "\uFFFD", size));
}

TEST(MeasureText, NeverRasterises) {
  // This reads the shared cache, which other tests fill too, so just the growth counts. No other
  // test here puts glyphs of size 17.25 into it, so rasterising would add entries.
  const std::size_t before = GlyphCache::instance().size();
  (void)measure_text(sans(), "measuring only", 17.25f);
  EXPECT_EQ(GlyphCache::instance().size(), before);
}

TEST(GlyphCache, EvictsOneBeyondCapacity) {
  GlyphCache cache;
  // Each size makes an entry of its own. Steps of 1/64 are exact in a float, so the 1024 sizes
  // from 8 to just under 24 stay distinct.
  for (int i = 0; i < 1024; ++i) (void)cache.glyph(mono(), U'a', 8.0f + static_cast<float>(i) / 64);
  EXPECT_EQ(cache.size(), 1024u);
  auto glyph = cache.glyph(mono(), U'b', 9.0f);  // the 1025th
  EXPECT_EQ(cache.size(), 1024u);
  EXPECT_GT(glyph->advance, 0);
  // A hit hands out the same glyph.
  EXPECT_EQ(cache.glyph(mono(), U'b', 9.0f), glyph);
  // Fifty more new sizes keep the cache at its capacity: each insertion makes room for itself.
  for (int i = 0; i < 50; ++i) (void)cache.glyph(mono(), U'c', 10.0f + static_cast<float>(i));
  EXPECT_EQ(cache.size(), 1024u);
}

TEST(GlyphCache, FacesDoNotShareGlyphs) {
  GlyphCache cache;
  // Same letter and same size, so only the face can tell the two entries apart. The fixed-width i
  // is also wider than the proportional one.
  auto m = cache.glyph(mono(), U'i', 20);
  auto s = cache.glyph(sans(), U'i', 20);
  EXPECT_NE(m, s);
  EXPECT_NE(m->advance, s->advance);
  EXPECT_EQ(cache.size(), 2u);
}

TEST(EllipsizeMiddle, ShortensFromTheLongestCandidate) {
  const float size = 10;
  const float adv = measure_text(mono(), "a", size);
  struct Case {
    const char* text;
    float max_chars;  // in character advances
    const char* result;
  };
  // The ellipsis takes one advance like a letter, and when the kept letters do not split evenly
  // the tail gets the extra one. At 8.5 advances, 3 + 1 + 4 = 8 fit. The shortest form has four
  // characters, so texts of up to four come back whole. The half advances keep the limits clear of
  // float rounding, and the last case counts letters, not bytes.
  const Case cases[] = {
      {"abcdefghij", 10.2f, "abcdefghij"},
      {"abcdefghij", 9.5f, "abcd\u2026ghij"},
      {"abcdefghij", 8.5f, "abc\u2026ghij"},
      {"abcdefghij", 7.5f, "abc\u2026hij"},
      {"abcdefghij", 6.5f, "ab\u2026hij"},
      {"abcdefghij", 5.5f, "ab\u2026ij"},
      {"abcdefghij", 4.5f, "a\u2026ij"},
      {"abcdefghij", 0, "a\u2026ij"},  // the shortest form even when it does not fit
      {"abc", 0, "abc"},
      {"abcd", 0, "abcd"},
      {"abcde", 0, "a\u2026de"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 5.5f, "\xC3\xA9\xC3\xA9\u2026\xC3\xA9\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(ellipsize_middle(mono(), c.text, size, c.max_chars * adv), c.result) << c.max_chars;
}

TEST(DrawText, BlendsByTheFormula) {
  const float size = 18;
  const Color color = rgba(200, 100, 50, 7);  // the alpha byte does not count
  const float opacity = 0.6f;
  auto pixmap = *Pixmap::create(30, 30);
  pixmap.clear(rgba(80, 60, 40, 200));
  // Drawing changes the pixmap in place, so the old bytes are needed to work out the expected
  // blend.
  const auto before = std::vector<std::uint8_t>(pixmap.bytes().begin(), pixmap.bytes().end());
  draw_text(pixmap, sans(), "A", 3.7f, 2.2f, size, color, opacity);

  auto glyph = GlyphCache::instance().glyph(sans(), U'A', size);
  ASSERT_GT(glyph->width, 0u);
  // Positions are cut to whole pixels: y 2.2 gives 2 and 0.8 x 18 = 14.4 gives 14, so the baseline
  // is row 16.
  const int baseline = 2 + static_cast<int>(0.8f * size);
  const int x0 = 3 + glyph->xmin;
  // ymin is measured upwards from the baseline to the glyph's bottom, while rows count downwards,
  // hence both subtractions.
  const int y0 = baseline - glyph->ymin - static_cast<int>(glyph->height);
  auto after = pixmap.bytes();
  int inked = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      const std::size_t at = static_cast<std::size_t>(y * 30 + x) * 4;
      std::uint8_t v = 0;
      if (x >= x0 && y >= y0 && x < x0 + static_cast<int>(glyph->width) && y < y0 + static_cast<int>(glyph->height)) {
        v = glyph->coverage[static_cast<std::size_t>(y - y0) * glyph->width + static_cast<std::size_t>(x - x0)];
      }
      const float alpha = v / 255.0f * opacity;
      // The source alpha is 255, not the colour's 7: coverage and opacity alone decide the blend.
      const float src[4] = {50, 100, 200, 255};  // B, G, R, A
      for (int c = 0; c < 4; ++c) {
        const std::uint8_t d = before[at + static_cast<std::size_t>(c)];
        // Pixels without ink keep their exact bytes, and the rest are cut down to a whole number,
        // not rounded. With full ink, the alpha byte 200 becomes about 200 x 0.4 + 255 x 0.6 =
        // 233.
        const auto expected =
            v == 0 ? d : static_cast<std::uint8_t>(std::clamp(d * (1 - alpha) + alpha * src[c], 0.0f, 255.0f));
        ASSERT_EQ(after[at + static_cast<std::size_t>(c)], expected) << x << "," << y << " channel " << c;
      }
      inked += v > 0;
    }
  }
  // Without enough inked pixels the comparison above would pass on an untouched canvas.
  EXPECT_GT(inked, 20);
}

TEST(DrawText, FaintOrOffCanvasDrawsNothing) {
  auto pixmap = *Pixmap::create(20, 20);
  // A fully inked white pixel would still come to 255 x 0.005 = 1, so the empty result shows a
  // cut-off for faint text and not mere rounding.
  draw_text(pixmap, sans(), "Hi", 2, 2, 12, rgba(255, 255, 255, 255), 0.005f);
  draw_text(pixmap, sans(), "Hi", -500, 2, 12, rgba(255, 255, 255, 255), 1);
  draw_text(pixmap, sans(), "Hi", 2, 900, 12, rgba(255, 255, 255, 255), 1);
  EXPECT_TRUE(std::ranges::all_of(pixmap.bytes(), [](std::uint8_t b) { return b == 0; }));
  // The same text at a visible place and opacity leaves ink, so the empty canvas before was due to
  // the arguments.
  draw_text(pixmap, sans(), "Hi", 2, 2, 12, rgba(255, 255, 255, 255), 1);
  EXPECT_FALSE(std::ranges::all_of(pixmap.bytes(), [](std::uint8_t b) { return b == 0; }));
}

TEST(FontFace, RefusesWhatIsNotAFont) {
  EXPECT_FALSE(FontFace::from_bytes("not a font"));
  EXPECT_FALSE(FontFace::load(testing::dejavu_font("missing.ttf")));
  // Index 0 stands for a missing glyph, so any other value means the letter was found.
  EXPECT_EQ(mono().glyph_index(U'a') != 0, true);
}

}  // namespace
}  // namespace quorvantel::modules::native_dock::render
