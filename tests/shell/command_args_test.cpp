/*
 * Feeds raw JSON text to parse_command_args and compares the map of repeated keys it returns.
 * Blank text must be accepted and give an object, while broken text must be refused.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/command.hpp"

namespace quorvantel::shell {
namespace {

using Dups = std::map<std::string, std::string, std::less<>>;

TEST(CommandArgs, RecordsTheFirstKeyWrittenTwicePerTopLevelKey) {
  struct Case {
    const char* text;
    Dups duplicates;
  };
  // In the prefs row both theme and a are repeated, but theme comes first in the text and is the
  // one kept. A top-level array has no key to file a repeat under, so its map stays empty.
  const Case cases[] = {
      {"", {}},
      {"  ", {}},
      {R"({"id":"a","id":"b"})", {{"id", "id"}}},
      {R"({"prefs":{"general":{"theme":"x","theme":"y"},"a":1,"a":2}})", {{"prefs", "theme"}}},
      {R"({"args":[{"x":1,"x":2}],"id":"q"})", {{"args", "x"}}},
      {R"({"a":{"k":1},"b":{"k":2}})", {}},
      {R"([{"k":1,"k":2}])", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_command_args(c.text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text();
    EXPECT_EQ(parsed->duplicates, c.duplicates);
    EXPECT_FALSE(parsed->bytes.has_value());
  }
  EXPECT_TRUE(parse_command_args("").value().value.is_object());
  EXPECT_FALSE(parse_command_args("{oops").has_value());
}

}  // namespace
}  // namespace quorvantel::shell
