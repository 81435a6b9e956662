#include "modules/theme_icon/path_data.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvantel::modules::theme_icon {
namespace {

using Verb = PathSegment::Verb;

PathSegment M(double x, double y) { return {Verb::move, {x, y}}; }
PathSegment L(double x, double y) { return {Verb::line, {x, y}}; }
PathSegment C(double a, double b, double c, double d, double x, double y) { return {Verb::cubic, {a, b, c, d, x, y}}; }
PathSegment Z() { return {Verb::close, {}}; }

void expect_near(const PathData& got, const PathData& want, const std::string& trace) {
  SCOPED_TRACE(trace);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].verb, want[i].verb) << "segment " << i;
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(got[i].p[k], want[i].p[k], 1e-9) << "segment " << i << " value " << k;
  }
}

TEST(PathData, CommandsAndNumberForms) {
  struct Row {
    std::string d;
    PathData want;
  };
  const std::vector<Row> rows = {
      {"", {}},
      {"  \n", {}},
      {"M10 20L30 40Z", {M(10, 20), L(30, 40), Z()}},
      // Relative commands from the current point; extra pairs after a moveto are linetos.
      {"m10 20 5 5l-5 0z", {M(10, 20), L(15, 25), L(10, 25), Z()}},
      {"M0,0 H10 V20 h-5 v-5", {M(0, 0), L(10, 0), L(10, 20), L(5, 20), L(5, 15)}},
      // Numbers run together: a sign or a second point starts the next one.
      {"M1-2L.5.5-.5e1+3", {M(1, -2), L(0.5, 0.5), L(-5, 3)}},
      {"M1e2 1E-1L 5. 2.5e+1", {M(100, 0.1), L(5, 25)}},
      {"M0 0C1 2 3 4 5 6S9 10 11 12", {M(0, 0), C(1, 2, 3, 4, 5, 6), C(7, 8, 9, 10, 11, 12)}},
      // S without a cubic before it takes the current point as its first control point.
      {"M0 0L4 4S6 6 8 8", {M(0, 0), L(4, 4), C(4, 4, 6, 6, 8, 8)}},
      {"M0 0c1 1 2 2 3 3s1 1 2 2", {M(0, 0), C(1, 1, 2, 2, 3, 3), C(4, 4, 4, 4, 5, 5)}},
      // Quadratics become their exact cubics; T reflects the last quadratic control point.
      {"M0 0Q3 3 6 0T12 0", {M(0, 0), C(2, 2, 4, 2, 6, 0), C(8, -2, 10, -2, 12, 0)}},
      {"M0 0q3 3 6 0t6 0", {M(0, 0), C(2, 2, 4, 2, 6, 0), C(8, -2, 10, -2, 12, 0)}},
      {"M0 0L3 0T6 0", {M(0, 0), L(3, 0), C(3, 0, 4, 0, 6, 0)}},
      // After a closepath a drawing command starts a new subpath at the closed one's start.
      {"M5 5L9 9ZL1 1", {M(5, 5), L(9, 9), Z(), M(5, 5), L(1, 1)}},
      {"M5 5L9 9zm1 1l1 0", {M(5, 5), L(9, 9), Z(), M(6, 6), L(7, 6)}},
      // Arcs: zero radius is a line, equal endpoints draw nothing.
      {"M0 0A0 5 0 0 1 10 0", {M(0, 0), L(10, 0)}},
      {"M3 3A5 5 0 0 1 3 3", {M(3, 3)}},
  };
  for (const auto& row : rows) {
    auto got = parse_path_data(row.d);
    ASSERT_TRUE(got) << row.d << ": " << got.error();
    expect_near(*got, row.want, row.d);
  }
}

double distance(double x, double y, double cx, double cy) { return std::hypot(x - cx, y - cy); }

TEST(PathData, ArcsBecomeCubicsOnTheEllipse) {
  struct Row {
    std::string d;
    double cx, cy, r;  // the circle the arc lies on
    std::size_t cubics;
  };
  const std::vector<Row> rows = {
      // A half circle from (0,0) to (10,0), sweeping either way, flags written without separators.
      {"M0 0A5 5 0 0 1 10 0", 5, 0, 5, 2},
      {"M0 0a5,5,0,0,0,10,0", 5, 0, 5, 2},
      {"M0 0A5 5 0 0010 0", 5, 0, 5, 2},
      // Radii too small for the endpoints are scaled up until they fit.
      {"M0 0A1 1 0 0 1 10 0", 5, 0, 5, 2},
      // A quarter circle, and three quarters with the large-arc flag.
      {"M10 0A10 10 0 0 1 0 10", 0, 0, 10, 1},
      {"M10 0A10 10 0 1 0 0 10", 0, 0, 10, 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.d);
    auto got = parse_path_data(row.d);
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got->size(), row.cubics + 1);
    for (std::size_t i = 1; i < got->size(); ++i) {
      const auto& s = (*got)[i];
      ASSERT_EQ(s.verb, Verb::cubic);
      EXPECT_NEAR(distance(s.p[4], s.p[5], row.cx, row.cy), row.r, 1e-9);
      // The curve's middle stays on the circle to within a hair of its radius.
      const auto& prev = (*got)[i - 1];
      const double x0 = prev.verb == Verb::move ? prev.p[0] : prev.p[4], y0 = prev.verb == Verb::move ? prev.p[1] : prev.p[5];
      const double mx = (x0 + 3 * s.p[0] + 3 * s.p[2] + s.p[4]) / 8, my = (y0 + 3 * s.p[1] + 3 * s.p[3] + s.p[5]) / 8;
      EXPECT_NEAR(distance(mx, my, row.cx, row.cy), row.r, row.r * 1e-3);
    }
  }
  // The sweep flag picks the side: sweeping clockwise (in y-down) from (0,0) to (10,0) passes above.
  auto up = parse_path_data("M0 0A5 5 0 0 1 10 0");
  ASSERT_TRUE(up);
  EXPECT_NEAR((*up)[1].p[5], -5, 1e-9);
}

TEST(PathData, MalformedDataIsAnErrorWithItsPlace) {
  struct Row {
    std::string d;
    std::string reason;
  };
  const std::vector<Row> rows = {
      {"L10 10", "offset 0: the data must begin with a moveto"},
      {"M10", "offset 3: the data ends inside a command's numbers"},
      {"M10 20 L", "offset 8: expected a number"},
      {"M10 20 X5", "offset 7: unknown command 'X'"},
      {"M10 20 e5", "unknown command 'e'"},
      {"M10,,20", "offset 4: a comma must be followed by a number"},
      {"M10 20,", "a comma must be followed by a number"},
      {"M,10 20", "offset 1: expected a number"},
      {"M0 0 Z 5", "closepath takes no numbers"},
      {"M0 0A5 5 0 2 1 10 0", "an arc flag must be 0 or 1"},
      {"M1e999 0", "number out of range"},
      {"M0 0L1e308 0l1e308 0", "coordinate out of range"},
      {"M0 0 1", "the data ends inside a command's numbers"},
      {std::string("M0 0\x01", 5), "unknown command '\\x01'"},
  };
  for (const auto& row : rows) {
    auto got = parse_path_data(row.d);
    ASSERT_FALSE(got) << row.d;
    EXPECT_NE(got.error().find(row.reason), std::string::npos) << row.d << " gave: " << got.error();
    EXPECT_EQ(got.error().rfind("path data at offset ", 0), 0u) << got.error();
  }
}

}  // namespace
}  // namespace quorvantel::modules::theme_icon
