/*
 * Checks which icon sizes are chosen for an image and that the pixbufs made from it keep their
 * colour and alpha.
 */
#include "shell/linux/window_icons.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quorvantel::shell::linux_gtk {
namespace {

using ::testing::ElementsAre;

TEST(WindowIcons, NoSizeAbove256) {
  struct Row {
    std::uint32_t w, h;
    std::vector<std::uint32_t> sizes;
  };
  // No size exceeds the image or 256. The 40 by 20 row starts at its longer side, 40, and then
  // takes the fixed steps below it, 32 and 16.
  const std::vector<Row> rows = {{512, 512, {256, 128, 64, 48, 32, 16}},
                                 {256, 256, {256, 128, 64, 48, 32, 16}},
                                 {128, 128, {128, 64, 48, 32, 16}},
                                 {40, 20, {40, 32, 16}},
                                 {16, 16, {16}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.w);
    Image image{row.w, row.h, std::vector<std::uint8_t>(std::size_t{row.w} * row.h * 4, 0)};
    EXPECT_EQ(window_icon_sizes(image), row.sizes);
  }
}

TEST(WindowIcons, PixbufsCarryTheStraightPixels) {
  Image image{512, 512, {}};
  for (int i = 0; i < 512 * 512; ++i) image.rgba.insert(image.rgba.end(), {200, 100, 50, 128});
  GList* list = window_icon_list(image);
  ASSERT_EQ(g_list_length(list), 6u);
  auto* first = GDK_PIXBUF(list->data);
  EXPECT_EQ(gdk_pixbuf_get_width(first), 256);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(first));
  const guint8* px = gdk_pixbuf_read_pixels(first);
  // Premultiplied by the alpha of 128, red would read about 100, so 200 shows that the colour was
  // left straight.
  EXPECT_THAT(std::vector<int>(px, px + 4), ElementsAre(200, 100, 50, 128));
  // The list holds one reference to each pixbuf, so both the nodes and the pixbufs are released.
  g_list_free_full(list, g_object_unref);
}

}  // namespace
}  // namespace quorvantel::shell::linux_gtk
