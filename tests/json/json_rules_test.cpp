/*
 * Checks the rules by which records are turned into JSON and read back, using one sample record
 * with required, optional, enum and list fields. The tests compare exact text on writing, then
 * only success or failure over a table of inputs, and finally the kept value and the error path.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/codec.hpp"
#include "json/enum.hpp"
#include "json/record.hpp"

namespace quorvantel::json {
namespace {

enum class Colour : unsigned char { red, green };

}  // namespace

template <>
struct EnumNames<Colour> {
  static constexpr std::string_view type_name = "Colour";
  // Listed in the order of the enumerators, so a new colour needs its name at the same position.
  static constexpr std::array<std::string_view, 2> names{"red", "green"};
};

namespace {

struct Sample {
  static constexpr std::string_view json_name = "Sample";
  std::string name;
  std::optional<std::string> note;
  std::uint32_t count = 0;
  float ratio = 0.5f;
  Colour colour = Colour::red;
  std::vector<Colour> colours;
  // This order is also the order of the written text and of the array form, so moving a field
  // changes both.
  static constexpr auto json_fields() {
    return std::tuple{req("name", &Sample::name), req("note", &Sample::note), req("count", &Sample::count),
                      opt("ratio", &Sample::ratio), opt("colour", &Sample::colour), opt("colours", &Sample::colours)};
  }
  bool operator==(const Sample&) const = default;
};

Result<Sample> read(std::string_view text) { return from_json_text<Sample>(text); }

// The direct text keeps declaration order and the short float form. Going through a value sorts
// the keys and widens the float to double, hence 0.9399999976158142 for 0.94f.
TEST(JsonRecord, TextFormKeepsDeclarationOrderAndWritesNull) {
  Sample s{.name = "a", .note = std::nullopt, .count = 3, .ratio = 0.94f, .colour = Colour::green, .colours = {}};
  EXPECT_EQ(to_json(s), R"({"name":"a","note":null,"count":3,"ratio":0.94,"colour":"green","colours":[]})");
  EXPECT_EQ(dump(to_json_value(s)),
            R"({"colour":"green","colours":[],"count":3,"name":"a","note":null,"ratio":0.9399999976158142})");
}

struct ReadCase {
  const char* text;
  bool ok;
};

// The numbers sit on the edges: 4294967295 is the largest 32-bit count and 3.4028235e38 rounds to
// the largest float. An array is read by position, so it needs at least the three leading fields
// and takes no more than six.
TEST(JsonRecord, ReadingRules) {
  const ReadCase cases[] = {
      {R"({"name":"a","count":300})", true},
      {R"({"name":"a","count":300.0})", false},
      {R"({"name":"a","count":3e2})", false},
      {R"({"name":"a","count":-1})", false},
      {R"({"name":"a","count":4294967295})", true},
      {R"({"name":"a","count":4294967296})", false},
      {R"({"name":"a","count":"3"})", false},
      {R"({"name":"a"})", false},
      {R"({"name":"a","count":1,"ratio":null})", false},
      {R"({"name":"a","count":1,"ratio":1})", true},
      {R"({"name":"a","count":1,"ratio":1e39})", false},
      {R"({"name":"a","count":1,"ratio":-1e39})", false},
      {R"({"name":"a","count":1,"ratio":3.4028235e38})", true},
      {R"({"name":"a","count":1,"unknown":{"bad":[1,2]}})", true},
      {R"({"name":"a","count":1,"colour":"Green"})", false},
      {R"({"name":"a","count":1,"colour":{"green":null}})", true},
      {R"({"name":"a","count":1,"colour":{"green":1}})", false},
      {R"({"name":"a","count":1,"colour":{}})", false},
      {R"({"name":"a","count":1,"colour":{"green":null,"red":null}})", false},
      {R"({"name":"a","count":1,"colour":1})", false},
      {R"({"name":"a","count":1,"colours":["red",3]})", false},
      {R"(["a",null,1])", true},
      {R"(["a",null])", false},
      {R"(["a",null,1,0.5,"red",[],1])", false},
      {R"(["a",null,1,0.5,"red",["green"]])", true},
      {R"("a")", false},
      {R"(null)", false},
  };
  for (const auto& c : cases) {
    auto r = read(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << c.text << (r ? "" : " -> " + r.error().text());
  }
}

TEST(JsonRecord, RepeatedKeyKeepsLastValue) {
  auto r = read(R"({"name":"a","name":"b","count":1})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->name, "b");
}

TEST(JsonRecord, ErrorsNameTheirPath) {
  auto r = read(R"({"name":"a","count":1,"colours":["red","blue"]})");
  ASSERT_FALSE(r);
  // Indexes count from 0, so the bad second element is reported as 1.
  EXPECT_EQ(r.error().path, "colours[1]");
}

}  // namespace
}  // namespace quorvantel::json
