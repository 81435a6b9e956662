/*
 * Checks the drawing primitives in two ways: by the verbs and points of the paths they build, and
 * by the pixels they leave on small canvases. Shape builders hand back an optional path, so a
 * refused shape is an empty result, while the drawing calls take the same bad input and leave the
 * canvas as it was. Pixel tests draw on a canvas that starts out transparent, then probe chosen
 * points or compare all bytes with a reference drawing. The tile and spinner tests share one light
 * palette and change its colours where a part has to be hidden.
 */
#include "modules/native_dock/render/primitives.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quorvantel::modules::native_dock::render {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The tile alphas expected further down (8 for index 0, 38 for index 1) hold for these arguments;
// a change here moves them.
DockPalette light_palette() {
  return DockPalette::build(preferences::ThemeMode::light, false, {0, 120, 215}, 1.0f, std::nullopt, 0);
}

// A new pixmap is transparent, and the tests that look for zero bytes after a refused draw rely on
// it. Callers pass sizes above zero, as the value is taken out of the optional right after the
// check.
Pixmap canvas(std::uint32_t w, std::uint32_t h) {
  auto p = Pixmap::create(w, h);
  EXPECT_TRUE(p);
  return std::move(*p);
}

TEST(ScaleAlpha, Table) {
  struct Case {
    Color in;
    float opacity;
    std::uint8_t alpha;
  };
  // Opacity is held to 0..1 and NaN counts as 0, so 1.7 keeps alpha 200 and -0.3 gives 0. Halves
  // round up: 255 x 0.5 = 127.5 gives 128, 10 x 0.25 = 2.5 gives 3 and 3 x 0.5 = 1.5 gives 2.
  const Case cases[] = {
      {rgba(1, 2, 3, 200), 1.7f, 200}, {rgba(1, 2, 3, 200), -0.3f, 0}, {rgba(1, 2, 3, 255), 0.5f, 128},
      {rgba(1, 2, 3, 255), kNaN, 0},   {rgba(1, 2, 3, 10), 0.25f, 3},    {rgba(1, 2, 3, 3), 0.5f, 2},
  };
  for (const Case& c : cases) {
    const Color out = scale_alpha(c.in, c.opacity);
    EXPECT_EQ(alpha_of(out), c.alpha) << c.opacity;
    // Alpha sits above the low 24 bits, and scaling must not touch the colour in them, even when
    // alpha drops to 0.
    EXPECT_EQ(out & 0xffffff, c.in & 0xffffff);
  }
}

// A quadratic is stored as a cubic whose controls lie two thirds of the way from each end to the
// quadratic's control. From (0, 0) that is 2/3 of (3, 6), or (2, 4); from (6, 0) it is 6 - 2/3 x 3
// = 4 and 2/3 x 6 = 4.
TEST(PathBuilder, QuadraticBecomesExactCubic) {
  PathBuilder b;
  b.move_to(0, 0);
  b.quad_to(3, 6, 6, 0);
  auto path = std::move(b).finish();
  ASSERT_TRUE(path);
  ASSERT_EQ(path->verbs().size(), 2u);
  EXPECT_EQ(path->verbs()[1], Path::Verb::cubic);
  const auto pts = path->points();
  EXPECT_FLOAT_EQ(pts[1].x, 2);
  EXPECT_FLOAT_EQ(pts[1].y, 4);
  EXPECT_FLOAT_EQ(pts[2].x, 4);
  EXPECT_FLOAT_EQ(pts[2].y, 4);
  EXPECT_EQ(pts[3], (Point{6, 0}));
}

// A path needs something beyond its first move, and one infinite coordinate spoils the whole path.
// The refusal comes from finish(), which consumes the builder.
TEST(PathBuilder, RefusesEmptyAndNonFinite) {
  EXPECT_FALSE(PathBuilder{}.finish());
  PathBuilder one;
  one.move_to(1, 1);
  EXPECT_FALSE(std::move(one).finish());
  PathBuilder inf;
  inf.move_to(0, 0);
  inf.line_to(kInf, 1);
  EXPECT_FALSE(std::move(inf).finish());
}

// The corner points of the path: where every straight edge starts and ends.
std::vector<Point> on_curve_points(const Path& path) {
  std::vector<Point> out;
  // Index of the current verb's first point: a cubic uses three points, a move or line one, and a
  // close none. Stepping by the wrong count would shift the points read for the verbs that follow.
  std::size_t at = 0;
  for (auto verb : path.verbs()) {
    if (verb == Path::Verb::close) continue;
    if (verb == Path::Verb::cubic) {
      // The first two points of a cubic are controls; the third is where it ends.
      out.push_back(path.points()[at + 2]);
      at += 3;
    } else {
      out.push_back(path.points()[at]);
      at += 1;
    }
  }
  return out;
}

TEST(RoundedRectPath, RadiusIsCappedAndZeroGivesARectangle) {
  struct Case {
    float x, y, w, h, r;
    std::vector<Point> points;
  };
  // Each path gives nine points: the start, then an edge end and a corner end for each of four
  // sides. Edges of no length stay in, so the 40 x 10 stadium, with radius 10 / 2 = 5, has (40, 5)
  // twice, and radius 0 doubles the corners.
  const Case cases[] = {
      // stadium: the radius becomes half the shorter side
      {0, 0, 40, 10, 100, {{5, 0}, {35, 0}, {40, 5}, {40, 5}, {35, 10}, {5, 10}, {0, 5}, {0, 5}, {5, 0}}},
      // radius 0: a plain rectangle
      {1, 2, 10, 20, 0, {{1, 2}, {11, 2}, {11, 2}, {11, 22}, {11, 22}, {1, 22}, {1, 22}, {1, 2}, {1, 2}}},
      // a negative radius counts as 0
      {0, 0, 4, 4, -3, {{0, 0}, {4, 0}, {4, 0}, {4, 4}, {4, 4}, {0, 4}, {0, 4}, {0, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    auto path = rounded_rect_path(c.x, c.y, c.w, c.h, c.r);
    ASSERT_TRUE(path) << c.r;
    EXPECT_EQ(on_curve_points(*path), c.points) << c.r;
    EXPECT_EQ(path->verbs().back(), Path::Verb::close);
  }
}

TEST(RoundedRectPath, CornerControlIsTheCorner) {
  auto path = rounded_rect_path(0, 0, 30, 30, 6);
  ASSERT_TRUE(path);
  // First corner: quadratic from (24, 0) with control (30, 0) to (30, 6).
  const auto pts = path->points();
  // Points 0 and 1 are the start and the end of the top edge, so the first corner's controls are
  // points 2 and 3. They come to (28, 0) and (30, 6 - 2/3 x 6) = (30, 2).
  EXPECT_FLOAT_EQ(pts[2].x, 24 + 2.0f / 3 * 6);
  EXPECT_FLOAT_EQ(pts[2].y, 0);
  EXPECT_FLOAT_EQ(pts[3].x, 30);
  EXPECT_FLOAT_EQ(pts[3].y, 2.0f);
}

TEST(RoundedRectPath, RefusedSizes) {
  struct Case {
    float x, y, w, h, r;
  };
  // Zero, negative or non-finite sizes are refused, as are a non-finite position and a NaN radius.
  // A negative radius is not among them: it is drawn as 0.
  const Case cases[] = {{0, 0, 0, 10, 2},    {0, 0, 10, 0, 2},  {0, 0, -5, 10, 2},   {0, 0, 10, -1, 2},
                        {kNaN, 0, 10, 10, 2}, {0, kInf, 10, 10, 2}, {0, 0, kInf, 10, 2}, {0, 0, 10, 10, kNaN}};
  for (const Case& c : cases) EXPECT_FALSE(rounded_rect_path(c.x, c.y, c.w, c.h, c.r)) << c.w << " " << c.h;
}

TEST(ArcPath, SegmentCounts) {
  struct Case {
    float sweep;
    std::size_t segments;
  };
  // The counts fit one segment per started quarter turn, whatever the direction: 2.1 / 1.571 =
  // 1.34 gives 2. A sweep of 0 still gives one segment, so the path is not empty.
  const Case cases[] = {{6.2831855f, 4}, {2.1f, 2}, {0, 1}, {-2.1f, 2}, {1.5f, 1}};
  for (const Case& c : cases) {
    auto path = arc_path(10, 10, 5, 0, c.sweep);
    ASSERT_TRUE(path) << c.sweep;
    // The extra verb is the opening move. There is no close, so stroking an arc adds no chord
    // between its ends.
    EXPECT_EQ(path->verbs().size(), c.segments + 1) << c.sweep;
    EXPECT_NE(path->verbs().back(), Path::Verb::close);
  }
  EXPECT_FALSE(arc_path(0, 0, 5, 0, kInf));
}

TEST(ArcPath, EndsOnTheCircle) {
  // Half a turn from angle 0 around (10, 20) with radius 5 runs from (15, 20) to (5, 20).
  auto path = arc_path(10, 20, 5, 0, 3.14159265f);
  ASSERT_TRUE(path);
  const auto pts = path->points();
  EXPECT_NEAR(pts.front().x, 15, 1e-5);
  EXPECT_NEAR(pts.back().x, 5, 1e-4);
  EXPECT_NEAR(pts.back().y, 20, 1e-4);
}

TEST(Primitives, FillWritesPremultipliedPixels) {
  auto p = canvas(10, 10);
  auto path = rounded_rect_path(0, 0, 10, 10, 0);
  ASSERT_TRUE(path);
  fill_path_solid(p, *path, rgba(255, 0, 0, 128));
  // Colour is multiplied by alpha before it is stored: 255 x 128 / 255 = 128 for red.
  EXPECT_EQ(p.pixel(5, 5), (Premul{128, 0, 0, 128}));
  // B, G, R, A in memory.
  EXPECT_EQ(p.bytes()[2], 128);
  EXPECT_EQ(p.bytes()[0], 0);
}

TEST(Primitives, RefusedShapesDrawNothingAndLaterOnesStillDraw) {
  auto p = canvas(20, 20);
  fill_circle(p, kNaN, 5, 3, rgba(0, 0, 255, 255));
  auto bad_arc = arc_path(kInf, 0, 1, 0, 1);
  EXPECT_FALSE(bad_arc);
  draw_tile(p, 0, 0, -4, 0, 1, light_palette());
  for (auto b : p.bytes()) ASSERT_EQ(b, 0);
  // A good shape after the refused ones shows that a refusal does not block later drawing on the
  // same canvas.
  fill_circle(p, 10, 10, 4, rgba(0, 0, 255, 255));
  EXPECT_EQ(p.pixel(10, 10), (Premul{0, 0, 255, 255}));
}

TEST(Primitives, StrokeOfZeroWidthDrawsNothing) {
  auto p = canvas(10, 10);
  auto path = rounded_rect_path(2, 2, 6, 6, 0);
  ASSERT_TRUE(path);
  stroke_path_solid(p, *path, rgba(0, 0, 0, 255), 0);
  stroke_path_solid(p, *path, rgba(0, 0, 0, 255), kNaN);
  for (auto b : p.bytes()) ASSERT_EQ(b, 0);
  // A stroke lies half on each side of its path: width 2 on the edge x = 2 covers x from 1 to 3,
  // so pixel (2, 5) is fully inked.
  stroke_path_solid(p, *path, rgba(0, 0, 0, 255), 2);
  EXPECT_EQ(p.pixel(2, 5).a, 255);
}

TEST(DrawTile, CornerRadiusScalesWithTheSide) {
  // With radius r the corner quadratic leaves the pixel at the corner empty and fills the
  // pixel r/2 inside along the diagonal; a wrong radius moves the edge.
  struct Case {
    float side;
    float radius;
  };
  // The radius is 12 at side 52 and shrinks in proportion: 12 x 26 / 52 = 6.
  const Case cases[] = {{52, 12}, {26, 6}};
  const DockPalette palette = light_palette();
  for (const Case& c : cases) {
    auto p = canvas(60, 60);
    draw_tile(p, 0, 0, c.side, 1, 1, palette);
    auto reference = canvas(60, 60);
    auto path = rounded_rect_path(0, 0, c.side, c.side, c.radius);
    ASSERT_TRUE(path);
    fill_path_solid(reference, *path, palette.tile_fill_active.color());
    EXPECT_TRUE(std::ranges::equal(p.bytes(), reference.bytes())) << c.side;
    // The middle of the tile has the tile colour; the very corner is untouched.
    EXPECT_EQ(p.pixel(static_cast<std::uint32_t>(c.side / 2), static_cast<std::uint32_t>(c.side / 2)).a, 38);
    EXPECT_EQ(p.pixel(0, 0).a, 0);
  }
}

TEST(DrawTile, IndexSelectsTheTileColourAndOpacityScalesIt) {
  const DockPalette palette = light_palette();
  struct Case {
    std::uint8_t index;
    float opacity;
    std::uint8_t alpha;
  };
  // Index 0 and 1 have their own fill alpha, and opacity scales it: 38 x 0.5 = 19. With index 2
  // the middle of the tile stays empty.
  const Case cases[] = {{0, 1, 8}, {1, 1, 38}, {1, 0.5f, 19}, {2, 1, 0}};
  for (const Case& c : cases) {
    auto p = canvas(52, 52);
    draw_tile(p, 0, 0, 52, c.index, c.opacity, palette);
    EXPECT_EQ(p.pixel(26, 26).a, c.alpha) << int{c.index};
  }
}


TEST(BusySpinner, HeadStartsAtTheTopAndAdvancesPerTick) {
  DockPalette palette = light_palette();
  palette.spinner_track = {0, 0, 0, 0};  // only the head shows
  palette.spinner_arc = {255, 0, 0, 255};
  constexpr float cx = 40, cy = 40, r = 30;
  for (std::uint32_t tick : {0u, 5u, 20u}) {
    auto p = canvas(80, 80);
    draw_busy_spinner(p, cx, cy, r, tick, palette);
    // Angles are in radians and y grows downwards, so -pi / 2 is the top of the ring. Each tick
    // turns the head 0.12 further, which makes 2.4 at tick 20.
    const float head = -3.14159265f / 2 + 0.12f * static_cast<float>(tick);
    // Probes on the ring at angles relative to the head's start.
    struct Probe {
      float offset;
      bool lit;
    };
    // Lit at 2.0 and dark at 2.3, so the head's length lies between the two; the probe at -0.2
    // checks that nothing shows behind its start.
    const Probe probes[] = {{0.1f, true}, {1.0f, true}, {2.0f, true}, {-0.2f, false}, {2.3f, false}, {3.5f, false}};
    for (const Probe& probe : probes) {
      const float a = head + probe.offset;
      // Rounds to the pixel nearest the ring's centre line. At tick 0 and offset 0.1 this is (43,
      // 10), just right of the top.
      const auto x = static_cast<std::uint32_t>(std::lround(cx + r * std::cos(a)));
      const auto y = static_cast<std::uint32_t>(std::lround(cy + r * std::sin(a)));
      EXPECT_EQ(p.pixel(x, y).a > 128, probe.lit) << "tick " << tick << " offset " << probe.offset;
    }
  }
}

TEST(BusySpinner, TrackIsTheWholeRing) {
  DockPalette palette = light_palette();
  // With the head hidden, a lit pixel can only come from the track.
  palette.spinner_arc = {0, 0, 0, 0};
  palette.spinner_track = {0, 0, 0, 255};
  auto p = canvas(80, 80);
  draw_busy_spinner(p, 40, 40, 30, 0, palette);
  for (float a = 0; a < 6.28f; a += 0.5f) {
    const auto x = static_cast<std::uint32_t>(std::lround(40 + 30 * std::cos(a)));
    const auto y = static_cast<std::uint32_t>(std::lround(40 + 30 * std::sin(a)));
    EXPECT_GT(p.pixel(x, y).a, 128) << a;
  }
  // The track is a stroke, so the middle of the ring stays empty.
  EXPECT_EQ(p.pixel(40, 40).a, 0);
}

TEST(RoundedRectMask, OpaqueInsideOnly) {
  // A 40 x 40 mask around a 20 x 20 rectangle at (10, 10). The corner radius is not an argument,
  // yet the pixel at the rectangle's corner is left out.
  auto mask = rounded_rect_mask(40, 40, 10, 10, 20, 20);
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->coverage(20, 20), 255);
  EXPECT_EQ(mask->coverage(5, 5), 0);
  EXPECT_EQ(mask->coverage(10, 10), 0);  // the rounded corner
  EXPECT_FALSE(rounded_rect_mask(0, 40, 10, 10, 20, 20));
  EXPECT_FALSE(rounded_rect_mask(40, 40, 10, 10, -1, 20));
}

}  // namespace
}  // namespace quorvantel::modules::native_dock::render
