/*
 * Checks load_dock_font against a real font file, no path, a missing file and a file that is no
 * font. A failed load must give an empty result and a single warning, seen through a log capture.
 */
#include <gtest/gtest.h>

#include "log/log.hpp"
#include "modules/native_dock/render/font.hpp"
#include "modules/native_dock/render/text.hpp"
#include "support/fonts.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel::modules::native_dock::render {
namespace {

constexpr std::string_view kDockTarget = "quorvantel_lib::modules::native_dock";

// The dock draws without text when its font is missing; that must not pass unnoticed.
TEST(DockFont, MissingOrUnusableFileWarnsOnceAndGivesNoFace) {
  testing::TempDir dir;
  testing::write(dir / "not-a-font.ttf", "plain text, no font");
  struct Case {
    std::optional<std::filesystem::path> file;
    std::string named;
  };
  for (const auto& c : {Case{std::nullopt, "(no font file named)"},
                        Case{dir / "missing.ttf", (dir / "missing.ttf").generic_string()},
                        Case{dir / "not-a-font.ttf", (dir / "not-a-font.ttf").generic_string()}}) {
    // A new capture for each case, so the count of one below covers this load alone.
    log::Capture capture;
    EXPECT_FALSE(load_dock_font(c.file).has_value()) << c.named;
    const std::string warning = "dock: no usable font at " + c.named + "; drawing without text";
    EXPECT_TRUE(capture.contains(log::Level::warn, kDockTarget, warning)) << warning;
    EXPECT_EQ(capture.records().size(), 1u) << c.named;
  }
}

TEST(DockFont, AUsableFileGivesAFaceOfItsOwnWithoutAWarning) {
  // The font is looked up before the capture starts, so that only what load_dock_font logs is
  // counted.
  const auto file = testing::dejavu_font("DejaVuSans.ttf");
  log::Capture capture;
  const auto face = load_dock_font(file);
  ASSERT_TRUE(face.has_value()) << file;
  EXPECT_TRUE(capture.records().empty());
  // Glyph 0 is the font's "missing glyph", so any other index proves that the character map was
  // read.
  EXPECT_NE(face->glyph_index(U'A'), 0u);
  EXPECT_GT(measure_text(*face, "Open Settings", 14), 40);
  EXPECT_NE(face->id(), load_dock_font(file)->id()) << "every load is a face of its own";
}

}  // namespace
}  // namespace quorvantel::modules::native_dock::render
