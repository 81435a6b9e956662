// Version precedence as Semantic Versioning 2.0.0 orders it.

#include "modules/updater/semver.hpp"

#include <gtest/gtest.h>

namespace quorvantel::modules::updater {
namespace {

// Text that does not parse fails the test but still yields a default Version, so the comparison
// around the call can be evaluated.
Version v(std::string_view text) {
  auto parsed = parse_version(text);
  EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error());
  return parsed.value_or(Version{});
}

TEST(SemVer, PrecedenceFollowsTheRules) {
  // Each strictly below the next (the list of the SemVer text, plus numbers compared by value).
  const char* ascending[] = {"0.3.1-rc.1", "0.3.1",        "0.3.2",       "0.10.0",      "1.0.0-alpha",
                             "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
                             "1.0.0-rc.1", "1.0.0",        "2.0.0",       "10.0.0"};
  // Compares neighbours in both directions. Numbers count by value, not as text: 0.3.2 is below
  // 0.10.0, and beta.2 is below beta.11.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(v(ascending[i]), v(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(v(ascending[i + 1]), v(ascending[i]));
  }
}

TEST(SemVer, BuildMetadataAndALeadingVDoNotCount) {
  EXPECT_EQ(v("1.2.3+build.7"), v("1.2.3"));
  EXPECT_EQ(v("v1.2.3"), v("1.2.3"));
  EXPECT_EQ(v("1.2.3-rc.1+x"), v("1.2.3-rc.1"));
  // Ignored in comparisons, the build text is still kept in the parsed version.
  EXPECT_EQ(v("1.2.3+b").build, "b");
}

TEST(SemVer, RefusesWhatIsNotAVersion) {
  // Among these are leading zeros, empty identifiers, a non-ASCII letter, a second v, and a number
  // of twenty nines, which is too large for 64 bits.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3-01",
                           "1.2.3-a..b", "1.2.3+", "1.2.3+a..b", "a.b.c", "1.2.3-\xce\xb1", " 1.2.3",
                           "vv1.2.3", "99999999999999999999.0.0", "-1.2.3"}) {
    auto parsed = parse_version(text);
    EXPECT_FALSE(parsed) << "\"" << text << "\"";
    if (!parsed) {
      EXPECT_TRUE(parsed.error().starts_with("invalid version \"")) << parsed.error();
    }
  }
}

}  // namespace
}  // namespace quorvantel::modules::updater
