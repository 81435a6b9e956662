#include <gtest/gtest.h>

#include "modules/native_dock/render/font.hpp"
#include "modules/native_dock/render/text.hpp"
#include "platform/fonts.hpp"

namespace quorvantel::modules::native_dock::render {
namespace {

// The dock's font is the file the system names, when that file parses; otherwise none (the
// dock then draws without text). Which file that is depends on the machine.
TEST(DockFont, LoadsTheFileTheSystemNames) {
  const auto file = platform::dock_font_file();
  const bool usable = file && FontFace::load(*file).has_value();
  const auto face = load_dock_font();
  ASSERT_EQ(face.has_value(), usable) << (file ? file->generic_string() : "no file named");
  if (!face) GTEST_SKIP() << "this system names no usable font";
  EXPECT_NE(face->glyph_index(U'A'), 0u);
  EXPECT_GT(measure_text(*face, "Open Settings", 14), 40);
  EXPECT_NE(face->id(), FontFace::load(*file)->id()) << "every load is a face of its own";
}

}  // namespace
}  // namespace quorvantel::modules::native_dock::render
