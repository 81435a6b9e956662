/*
 * Checks the pixel buffers that drawing ends in: pixmaps, the masks that clip them and the shared
 * stores they can be laid out in. Pixmaps hold premultiplied colour as B, G, R, A bytes, while the
 * tests compare through pixel(), in R, G, B, A order, or through raw bytes where order or identity
 * matters. Creation returns an empty result for sizes outside the limits. Masks may cover just a
 * part of the canvas, and paths filled into them still use canvas coordinates.
 */
#include "modules/native_dock/render/raster.hpp"

#include <gtest/gtest.h>

#include "modules/native_dock/render/primitives.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel::modules::native_dock::render {
namespace {

TEST(Pixmap, RefusedSizes) {
  struct Case {
    std::uint32_t w, h;
    bool ok;
  };
  // Two limits apply: 16384 per side and the total bytes. 16385 x 1 fails on its side although it
  // is small, and 16384 x 4096 x 4 is exactly 256 MiB, which is still allowed.
  const Case cases[] = {{0, 10, false}, {10, 0, false}, {16385, 1, false}, {1, 16385, false},
                        // 16384 x 16384 x 4 is 1 GiB: over the 256 MiB limit
                        {16384, 16384, false}, {16384, 4096, true}, {1, 1, true}};
  for (const Case& c : cases) {
    auto p = Pixmap::create(c.w, c.h);
    EXPECT_EQ(p.has_value(), c.ok) << c.w << " x " << c.h;
    if (p) {
      // Rows follow each other without padding, which byte comparisons of whole buffers depend on.
      EXPECT_EQ(p->stride(), std::size_t{c.w} * 4);
    }
  }
  EXPECT_FALSE(Mask::create(0, 1));
}

TEST(Pixmap, PremultipliedRgbaIsSwappedOnceIntoNativeOrder) {
  const std::uint8_t rgba[] = {10, 20, 30, 40};
  auto p = Pixmap::from_premultiplied_rgba(rgba, 1, 1);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->pixel(0, 0), (Premul{10, 20, 30, 40}));
  const std::uint8_t native[] = {30, 20, 10, 40};
  EXPECT_TRUE(std::ranges::equal(p->bytes(), native));
  // Two pixels need 8 bytes and the buffer has 4: a length that does not match the size is
  // refused.
  EXPECT_FALSE(Pixmap::from_premultiplied_rgba(rgba, 2, 1));
}

TEST(Pixmap, DrawPixmapScalesThenTranslatesWithOpacity) {
  auto src = Pixmap::create(2, 2);
  ASSERT_TRUE(src);
  src->clear(rgba(0, 255, 0, 255));
  auto dst = Pixmap::create(10, 10);
  ASSERT_TRUE(dst);
  // Scaling comes before the move: the 2 x 2 source grows to 4 x 4 and lands on x 3 to 6 and y 4
  // to 7. Half opacity turns 255 into 127.5, stored as 128 in both green and alpha.
  dst->draw_pixmap(*src, {0.5f, FilterQuality::nearest}, Transform::scale_translate(2, 2, 3, 4), nullptr);
  // The 2 x 2 source covers 4 x 4 pixels from (3, 4).
  EXPECT_EQ(dst->pixel(3, 4), (Premul{0, 128, 0, 128}));
  EXPECT_EQ(dst->pixel(6, 7), (Premul{0, 128, 0, 128}));
  EXPECT_EQ(dst->pixel(7, 7).a, 0);
  EXPECT_EQ(dst->pixel(2, 4).a, 0);
}

TEST(Pixmap, MaskAtAnOriginClipsLikeACanvasSizedOne) {
  auto src = Pixmap::create(30, 30);
  ASSERT_TRUE(src);
  src->clear(rgba(200, 100, 50, 255));
  auto clip = rounded_rect_path(6.5f, 7.25f, 17, 17, 7);
  ASSERT_TRUE(clip);
  auto whole = Mask::create(30, 30);
  // The small mask covers x 6 to 24 and y 7 to 25, just enough for a clip that spans 6.5 to 23.5
  // and 7.25 to 24.25. Were it smaller, the clip's edge would be cut and the two results would
  // differ.
  auto tile = Mask::create(19, 19, 6, 7);
  ASSERT_TRUE(whole && tile);
  whole->fill_path(*clip, true, Transform::identity());
  tile->fill_path(*clip, true, Transform::identity());
  auto a = Pixmap::create(30, 30);
  auto b = Pixmap::create(30, 30);
  // A half-clear backdrop shows whether pixels outside the clip are kept or wiped.
  a->clear(rgba(0, 0, 0, 64));
  b->clear(rgba(0, 0, 0, 64));
  const PixmapPaint paint{1, FilterQuality::bilinear};
  // The fractional scale and offset make the image span 1.5 to 28.5, so it covers the whole clip,
  // and (2, 2) is held back by the mask alone.
  const auto t = Transform::scale_translate(0.9f, 0.9f, 1.5f, 1.5f);
  a->draw_pixmap(*src, paint, t, &*whole);
  b->draw_pixmap(*src, paint, t, &*tile);
  EXPECT_TRUE(std::ranges::equal(a->bytes(), b->bytes()));
  EXPECT_EQ(a->pixel(15, 15), (Premul{200, 100, 50, 255}));
  EXPECT_EQ(a->pixel(2, 2), (Premul{0, 0, 0, 64}));
}

TEST(Pixmap, FillThroughAMask) {
  auto mask = Mask::create(10, 10);
  ASSERT_TRUE(mask);
  auto left = rounded_rect_path(0, 0, 5, 10, 0);
  auto all = rounded_rect_path(0, 0, 10, 10, 0);
  // Only the left half, x 0 to 4, lets paint through, although the fill below spans the full
  // canvas.
  mask->fill_path(*left, false, Transform::identity());
  auto p = Pixmap::create(10, 10);
  p->fill_path(*all, Paint{rgba(0, 0, 255, 255), true}, Transform::identity(), &*mask);
  EXPECT_EQ(p->pixel(2, 5).b, 255);
  EXPECT_EQ(p->pixel(7, 5).a, 0);
}

// Masked shapes go through one drawing layer per thread: what one drew inside a mask must be
// gone by the next, and a larger canvas grows the layer.
TEST(Pixmap, MaskedDrawsLeaveNothingForTheNext) {
  auto mask = Mask::create(20, 20, 2, 2);
  ASSERT_TRUE(mask);
  mask->fill_path(*rounded_rect_path(2, 2, 20, 20, 0), false, Transform::identity());
  // The mask covers 2 to 21, so the red fill reaches (10, 10) but not (30, 30).
  auto big = Pixmap::create(40, 40);
  big->fill_path(*rounded_rect_path(0, 0, 40, 40, 0), Paint{rgba(255, 0, 0, 255), false}, Transform::identity(), &*mask);
  EXPECT_EQ(big->pixel(10, 10), (Premul{255, 0, 0, 255}));
  EXPECT_EQ(big->pixel(30, 30).a, 0) << "outside the mask";

  // The same mask with a much smaller shape: (10, 10) is inside the mask and was red before, so
  // leftovers in the layer would show there.
  auto small = Pixmap::create(30, 30);
  small->fill_path(*rounded_rect_path(5, 5, 2, 2, 0), Paint{rgba(0, 0, 255, 255), false}, Transform::identity(),
                   &*mask);
  EXPECT_EQ(small->pixel(5, 5), (Premul{0, 0, 255, 255}));
  EXPECT_EQ(small->pixel(10, 10).a, 0) << "the earlier red is not carried over";

  auto distant = Mask::create(10, 10, 50, 50);
  ASSERT_TRUE(distant);
  distant->fill_path(*rounded_rect_path(50, 50, 10, 10, 0), false, Transform::identity());
  auto larger = Pixmap::create(64, 64);
  // A 2 wide stroke on the square from 52 to 56 covers 51 to 53 on its left side and leaves the
  // middle at (54, 54) empty.
  larger->stroke_path(*rounded_rect_path(52, 52, 4, 4, 0), Paint{rgba(0, 255, 0, 255), false}, Stroke{2},
                      Transform::identity(), &*distant);
  EXPECT_EQ(larger->pixel(52, 54), (Premul{0, 255, 0, 255}));
  EXPECT_EQ(larger->pixel(54, 54).a, 0);
}

TEST(Pixmap, LaidOutInAStore) {
  // Room for 400 bytes: 10 x 10 x 4 fits exactly, while 11 x 10 x 4 = 440 does not.
  auto store = PixelStore::create(100 * 4);
  ASSERT_TRUE(store);
  EXPECT_FALSE(Pixmap::create_in(store, 11, 10)) << "too small";
  EXPECT_FALSE(Pixmap::create_in(nullptr, 1, 1));
  EXPECT_FALSE(PixelStore::create(kMaxBytes + 1));
  auto a = Pixmap::create_in(store, 10, 10);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->bytes().data(), store->data());
  a->clear(rgba(0, 0, 0, 255));
  a.reset();
  // 20 x 5 x 4 is 400 bytes again, so this is the same memory with another row length. Its last
  // pixel, (19, 4), is the last one the first pixmap blackened: a caller that needs a transparent
  // canvas must clear it.
  auto b = Pixmap::create_in(store, 20, 5);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->stride(), 80u);
  EXPECT_EQ(b->pixel(19, 4).a, 255) << "the store's pixels are left as they were";
  b->fill_path(*rounded_rect_path(0, 0, 1, 1, 0), Paint{rgba(0, 0, 255, 255), false}, Transform::identity(), nullptr);
  EXPECT_EQ(b->pixel(0, 0), (Premul{0, 0, 255, 255}));
  // Drops the test's own hold on the store while the pixmap still lies in it. The pixmap assigned
  // next was made without a store, so store() is then empty.
  store.reset();
  *b = std::move(*Pixmap::create(2, 2));  // the store goes with the last pixmap in it
  EXPECT_FALSE(b->store());
}

TEST(Pixmap, TransformAppliesToFills) {
  auto p = Pixmap::create(20, 20);
  auto square = rounded_rect_path(0, 0, 2, 2, 0);
  // Tripled, the 2 x 2 square is 6 wide from (10, 10), so 15 is the last pixel inside and 16 the
  // first outside.
  p->fill_path(*square, Paint{rgba(255, 255, 255, 255), false}, Transform::scale_translate(3, 3, 10, 10), nullptr);
  EXPECT_EQ(p->pixel(10, 10).a, 255);
  EXPECT_EQ(p->pixel(15, 15).a, 255);
  EXPECT_EQ(p->pixel(16, 16).a, 0);
  EXPECT_EQ(p->pixel(9, 10).a, 0);
}

TEST(Png, RoundTripKeepsStraightPixels) {
  testing::TempDir dir;
  auto p = Pixmap::create(3, 2);
  ASSERT_TRUE(p);
  p->clear(rgba(255, 128, 0, 255));
  auto path = rounded_rect_path(0, 0, 1, 1, 0);
  p->fill_path(*path, Paint{rgba(0, 0, 0, 0), false}, Transform::identity(), nullptr);  // source-over: no change
  // The result is an error value, so false means the file was written.
  ASSERT_FALSE(write_png(*p, dir / "a.png"));
  auto back = read_png(dir / "a.png");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width(), 3u);
  EXPECT_EQ(back->height(), 2u);
  EXPECT_EQ(back->to_straight_rgba(), p->to_straight_rgba());
  EXPECT_FALSE(read_png(dir / "missing.png"));
}

}  // namespace
}  // namespace quorvantel::modules::native_dock::render
