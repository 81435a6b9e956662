/*
 * Checks the JSON text writer against fixed cases and by round trip. Numbers go out through
 * to_json, or through a Value with to_json_value and dump, and come back through from_json_text.
 * Strings go through append_string, and parse confirms that the result is JSON. The two number
 * paths differ for a float, since a Value holds it as a double.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "json/codec.hpp"
#include "json/text.hpp"

namespace quorvantel::json {
namespace {

TEST(TextWriter, FloatsAreShortestWithWholeNumbersMarked) {
  struct Case {
    double value;
    const char* text;
  } doubles[] = {{120.0, "120.0"}, {0.94, "0.94"},  {-1.5, "-1.5"},   {0.0, "0.0"},     {-0.0, "-0.0"},
                 {1e20, "1e20"},   {1.5e-7, "1.5e-7"}, {0.0001, "0.0001"}, {123456789012345.0, "123456789012345.0"},
                 {std::numeric_limits<double>::infinity(), "null"}, {std::nan(""), "null"}};
  // Comparing the text, not the number, is what tells -0.0 from 0.0, since the two compare equal
  // as doubles.
  for (const auto& c : doubles) EXPECT_EQ(to_json(c.value), c.text) << c.text;
  struct FCase {
    float value;
    const char* text;
  } floats[] = {{0.94f, "0.94"}, {0.18f, "0.18"}, {1.0f, "1.0"}, {3.4028235e38f, "3.4028235e38"},
                {std::numeric_limits<float>::infinity(), "null"}};
  for (const auto& c : floats) EXPECT_EQ(to_json(c.value), c.text) << c.text;
  // Widening 0.94f to double exposes its rounding error, so the shortest text that identifies the
  // double is longer than the "0.94" that to_json gives for the float.
  EXPECT_EQ(dump(to_json_value(0.94f)), "0.9399999976158142");
  EXPECT_EQ(dump(to_json_value(0.18f)), "0.18000000715255737");
}

TEST(TextWriter, FloatsReadBackExactly) {
  // The fixed seed gives the same bit patterns on every run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    std::uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // Infinities and NaN are written as null, which cannot come back as the same number.
    if (!std::isfinite(d)) continue;
    auto back = from_json_text<double>(to_json(d));
    ASSERT_TRUE(back) << to_json(d);
    EXPECT_EQ(*back, d) << to_json(d);
    // Few random doubles fit a float. Scaling those with an even bit pattern brings large ones
    // into range: 3e300 becomes about 3.
    const float f = static_cast<float>(static_cast<std::uint32_t>(bits) % 2 ? d : d * 1e-300);
    if (!std::isfinite(f)) continue;
    auto fback = from_json_text<float>(to_json(f));
    ASSERT_TRUE(fback) << to_json(f);
    EXPECT_EQ(*fback, f) << to_json(f);
    // The longer, double-precision text must still round to the same float.
    auto vback = from_json_text<float>(dump(to_json_value(f)));
    ASSERT_TRUE(vback);
    EXPECT_EQ(*vback, f);
  }
}

TEST(TextWriter, StringsAreEscapedAndIllFormedUtf8Replaced) {
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\n\nt\t\x01", R"("q\"b\\n\nt\t\u0001")"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"\xC3", "\"\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // an encoded surrogate is three bad bytes
      {"\xE2\x82" "x", "\"\xEF\xBF\xBD" "x\""},                        // a truncated sequence is one
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  // In the last case F4 90 would start a code point above U+10FFFF, so no prefix is valid and each
  // of the four bytes gets its own U+FFFD.
  for (const auto& c : cases) {
    std::string out;
    append_string(out, c.in);
    EXPECT_EQ(out, c.out);
    EXPECT_TRUE(parse(out)) << out;
  }
  EXPECT_EQ(dump(Value(std::string("a\xFF"))), "\"a\xEF\xBF\xBD\"");
}

TEST(TextWriter, OutOfRangeNumbersAreRefused) {
  // 1e39 is beyond the largest float, about 3.4e38, and must be refused, not read as infinity.
  EXPECT_FALSE(from_json_text<float>("1e39"));
  EXPECT_FALSE(from_json_text<double>("1e400"));
  EXPECT_TRUE(from_json_text<float>("1e38"));
  EXPECT_EQ(*from_json_text<float>("1"), 1.0f);
}

}  // namespace
}  // namespace quorvantel::json
