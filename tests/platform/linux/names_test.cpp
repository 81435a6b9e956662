/*
 * A path with a non-UTF-8 byte survives the round trip, has no Unicode form and is displayed with
 * U+FFFD.
 */
#include "platform/names.hpp"

#include <gtest/gtest.h>

namespace quorvantel::platform {
namespace {

TEST(LinuxNames, BytesThatAreNotUtf8SurviveButAreNotUnicode) {
  const std::filesystem::path p("bad-\xFF.txt");
  EXPECT_EQ(path_from_utf8(path_to_utf8(p)), p);
  EXPECT_EQ(path_to_unicode(p), std::nullopt);
  EXPECT_EQ(path_to_display(p), "bad-\xEF\xBF\xBD.txt");
}

}  // namespace
}  // namespace quorvantel::platform
