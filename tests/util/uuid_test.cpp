/*
 * Checks the shape and uniqueness of generated ids, and which text is_uuid accepts.
 */
#include <gtest/gtest.h>

#include <set>

#include "util/uuid.hpp"

namespace quorvantel::util {
namespace {

TEST(Uuid, VersionFourLowerCaseAndUnique) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = new_uuid_v4();
    ASSERT_TRUE(is_uuid(id)) << id;
    // Index 14 opens the third group (8+1+4+1) and holds the version; index 19 opens the fourth,
    // whose top bits 10 allow only 8, 9, a or b.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string_view("89ab").find(id[19]), std::string_view::npos) << id;
    for (char c : id) EXPECT_FALSE(c >= 'A' && c <= 'F');
    EXPECT_TRUE(seen.insert(id).second);
  }
}

TEST(Uuid, RecognisesOnlyUuidShapedText) {
  // Upper case is accepted, though new_uuid_v4 never produces it.
  EXPECT_TRUE(is_uuid("5F0C3A1E-0000-4000-8000-000000000001"));
  EXPECT_FALSE(is_uuid("5f0c3a1e-0000-4000-8000-00000000000"));
  EXPECT_FALSE(is_uuid("5f0c3a1e_0000-4000-8000-000000000001"));
  EXPECT_FALSE(is_uuid("..\\0c3a1e-0000-4000-8000-000000000001"));
  EXPECT_FALSE(is_uuid(""));
}

}  // namespace
}  // namespace quorvantel::util
