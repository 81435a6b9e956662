// Item previews of images: a 256-pixel PNG thumbnail as a data URL.
#include "modules/stash/preview/preview_image.hpp"

#include <gtest/gtest.h>

#include "modules/augment/convert/image/encode.hpp"
#include "modules/stash/preview/preview.hpp"
#include "support/image_tools.hpp"

namespace quorvantel::test {
namespace {

using img::Size;

TEST(ImagePreview, LongerSideBecomes256) {
  struct Case {
    Size source, want;
  };
  // The longer side is scaled to 256 and the other by the same factor, enlarging small images too:
  // 100x50 times 2.56 is 256x128. For 4000x10 the short side would be 0.64 and becomes 1, since an
  // image cannot have a side of 0.
  for (const Case c : {Case{{100, 50}, {256, 128}}, Case{{4000, 10}, {256, 1}}, Case{{4000, 3000}, {256, 192}},
                       Case{{10, 4000}, {1, 256}}, Case{{256, 256}, {256, 256}}, Case{{1, 1}, {256, 256}}}) {
    EXPECT_EQ(modules::stash::preview_image_size(c.source), c.want) << c.source.width << "x" << c.source.height;
  }
}

TEST(ImagePreview, StagedImagesGetAPngDataUrlAndBrokenOnesNone) {
  ScratchDir dir;
  // The source has transparent pixels, so the thumbnail below can show that they survive scaling
  // and encoding.
  write_bytes(dir.file("wide.png"), *img::encode_png(pattern(100, 50, true)));
  // These are only the first four bytes of the PNG signature, so the file starts like a PNG but
  // cannot be decoded.
  write_bytes(dir.file("broken.png"), {0x89, 'P', 'N', 'G'});
  auto url = modules::stash::build_item_preview(dir.path() / "wide.png", state::StashItemKind::image);
  ASSERT_TRUE(url.has_value());
  const std::string prefix = "data:image/png;base64,";
  ASSERT_TRUE(url->starts_with(prefix));
  write_bytes(dir.file("thumb.png"), base64_decode(std::string_view(*url).substr(prefix.size())));
  auto thumb = img::decode_file(dir.file("thumb.png"));
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->image.width, 256u);
  EXPECT_EQ(thumb->image.height, 128u);
  EXPECT_TRUE(thumb->image.has_transparency());

  EXPECT_FALSE(modules::stash::build_item_preview(dir.path() / "broken.png", state::StashItemKind::image));
  // A file that does not exist is treated like a broken one: no preview.
  EXPECT_FALSE(modules::stash::build_item_preview(dir.path() / "none.png", state::StashItemKind::image));
}

TEST(ImagePreview, RotatedPhotoPreviewIsUpright) {
  auto url = modules::stash::image_preview_data_url(std::string(QV_FIXTURES_DIR) + "/image/rotated-6.jpg");
  ASSERT_TRUE(url.has_value());
  ScratchDir dir;
  // Base64 has no comma, so everything after the first one is the image data.
  const std::string b64 = url->substr(url->find(',') + 1);
  write_bytes(dir.file("t.png"), base64_decode(b64));
  auto thumb = img::decode_file(dir.file("t.png"));
  ASSERT_TRUE(thumb);
  // The thumbnail has to be taller than wide. If the photo's rotation were ignored, the two sides
  // would come out swapped.
  EXPECT_EQ(thumb->image.width, 128u);
  EXPECT_EQ(thumb->image.height, 256u);
}

}  // namespace
}  // namespace quorvantel::test
