/*
 * Checks how tagged variants are written and read, using two small alternatives and two
 * VariantTags specialisations. Shape is a bare variant read from objects; Wrapped holds the same
 * variant in a member and is read from arrays too. The traits supply the tag key, the tag names
 * and the wording of refusals, while each alternative's json_fields supplies the rest of the
 * object.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <variant>

#include "json/variant.hpp"

namespace quorvantel::json {
namespace {

// The order in json_fields is also the order in the array form, where radius follows the tag. A
// field given through req must be present: leaving it out is refused with "missing field
// `radius`".
struct Circle {
  static constexpr std::string_view json_name = "Shape::Circle";
  std::uint32_t radius = 0;
  static constexpr auto json_fields() { return std::tuple{req("radius", &Circle::radius)}; }
  bool operator==(const Circle&) const = default;
};

// With no fields, only the tag is left: {"kind":"empty"} as a Shape, or ["empty"] as a Wrapped.
struct Empty {
  static constexpr std::string_view json_name = "Shape::Empty";
  static constexpr auto json_fields() { return std::tuple{}; }
  bool operator==(const Empty&) const = default;
};

using Shape = std::variant<Circle, Empty>;

// The same alternatives inside a record-like wrapper, also read from arrays.
struct Wrapped {
  Shape shape;
  bool operator==(const Wrapped&) const = default;
};

}  // namespace

// The unnamed namespace is closed around the specialisations because they must stand in a
// namespace that encloses the primary template.
template <>
struct VariantTags<Shape> {
  static constexpr std::string_view type_name = "Shape";
  static constexpr std::string_view expected = "a Shape object";
  static constexpr std::string_view tag_key = "kind";
  // Tags pair with the variant's alternatives by position, so "circle" is Circle and "empty" is
  // Empty. Reordering one list without the other would swap their meaning.
  static constexpr auto tags = std::to_array<std::string_view>({"circle", "empty"});
};

template <>
struct VariantTags<Wrapped> {
  static constexpr std::string_view type_name = "Wrapped";
  static constexpr std::string_view expected = "a Wrapped object or array";
  static constexpr std::string_view tag_key = "type";
  static constexpr auto tags = std::to_array<std::string_view>({"circle", "empty"});
  // Lets ["circle",4] be read. Shape leaves this out, and so refuses an array with "invalid type".
  static constexpr bool array_form = true;
  // Tells the codec where the variant sits, so the wrapper adds no nesting of its own to the text.
  static constexpr auto member = &Wrapped::shape;
};

namespace {

TEST(TaggedVariant, WritesTheTagFirstAndReadsItBack) {
  EXPECT_EQ(to_json(Shape{Circle{3}}), R"({"kind":"circle","radius":3})");
  EXPECT_EQ(to_json(Shape{Empty{}}), R"({"kind":"empty"})");
  EXPECT_EQ(dump(to_json_value(Shape{Circle{3}})), R"({"kind":"circle","radius":3})");
  EXPECT_EQ(to_json(Wrapped{Circle{4}}), R"({"type":"circle","radius":4})");
  // The tag is written first but may be read from any place in the object.
  EXPECT_EQ(from_json_text<Shape>(R"({"radius":3,"kind":"circle"})"), Shape{Circle{3}});
  EXPECT_EQ(from_json_text<Wrapped>(R"(["circle",4])"), Wrapped{Circle{4}});
  EXPECT_EQ(from_json_text<Wrapped>(R"(["empty"])"), Wrapped{Empty{}});
}

TEST(TaggedVariant, RefusalsSayWhatAndWhere) {
  struct Case {
    bool wrapped;
    const char* text;
    const char* error;  // the reader's whole text
  } cases[] = {
      {false, R"({"radius":3})", "missing field `kind`"},
      {false, R"({"kind":1})", "kind: invalid type: integer `1`, expected a string naming the variant"},
      {false, R"({"kind":"square"})", "kind: unknown variant \"square\", expected one of `circle`, `empty`"},
      {false, R"({"kind":"circle"})", "missing field `radius`"},
      {false, R"(["circle",3])", "invalid type: array, expected a Shape object"},
      {true, "[]", "invalid length 0, expected a Wrapped tag followed by its fields"},
      {true, R"(["circle"])", "invalid length 0, expected struct Shape::Circle with 1 elements"},
      {true, R"(["circle",-1])", "radius: invalid value: integer `-1`, expected u32"},
      {true, "null", "invalid type: null, expected a Wrapped object or array"},
  };
  // The array's length is counted after the tag is taken off, so ["circle"] reports length 0 where
  // Circle wants 1.
  for (const auto& c : cases) {
    // Generic because the two readers return different result types. An unexpected success gives
    // "read", which matches no expected error.
    const auto error = [](const auto& r) { return r ? std::string("read") : r.error().text(); };
    EXPECT_EQ(c.wrapped ? error(from_json_text<Wrapped>(c.text)) : error(from_json_text<Shape>(c.text)), c.error)
        << c.text;
  }
}

}  // namespace
}  // namespace quorvantel::json
