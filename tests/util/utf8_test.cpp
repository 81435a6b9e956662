#include "util/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvantel::util {
namespace {

constexpr std::string_view kBad = "\xEF\xBF\xBD";

// Each case placed at every offset around the eight-byte steps of the ASCII scan.
TEST(Utf8Repair, EachBadByteBecomesOneReplacementAtAnyOffset) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"caf\xE9", "caf" + std::string(kBad)},
      {"\xC3\xA9", "\xC3\xA9"},                                       // a valid pair stays
      {"\xC3", std::string(kBad)},                                    // cut at the end
      {"\xE2\x82", std::string(kBad) + std::string(kBad)},            // a cut triple: one per byte
      {"\xED\xA0\x80", std::string(kBad) + kBad.data() + kBad.data()},  // a surrogate
      {"\xC0\xAF", std::string(kBad) + kBad.data()},                  // overlong
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF4\x90\x80\x80", std::string(kBad) + kBad.data() + kBad.data() + kBad.data()},  // past U+10FFFF
      {"\x80z", std::string(kBad) + "z"},
  };
  for (const auto& c : cases) {
    for (std::size_t pad = 0; pad < 18; ++pad) {
      const std::string before(pad, 'a'), after(pad % 5, 'b');
      const std::string in = before + c.in + after;
      SCOPED_TRACE(::testing::Message() << "pad " << pad << " case of " << c.in.size() << " bytes");
      EXPECT_EQ(replace_invalid_utf8(in), before + c.out + after);
      EXPECT_EQ(is_valid_utf8(in), c.in == c.out);
    }
  }
}

}  // namespace
}  // namespace quorvantel::util
