// The Windows facts in the forms the report shows, and a refused hand-off to the shell.

#include <gtest/gtest.h>

#include <algorithm>

#include "modules/bug_report/browser.hpp"
#include "modules/bug_report/collect.hpp"
#include "platform/system_info.hpp"

namespace quorvantel::modules::bug_report {
namespace {

TEST(WindowsSystemInfo, VersionTextsHaveTheirForms) {
  const auto v = platform::os_version();
  // all_of is true for an empty string, so emptiness has to be ruled out first.
  ASSERT_FALSE(v.kernel.empty());
  EXPECT_TRUE(std::all_of(v.kernel.begin(), v.kernel.end(), [](char c) { return c >= '0' && c <= '9'; })) << v.kernel;
  EXPECT_TRUE(v.os.ends_with(" (" + v.kernel + ")")) << v.os;
  // The number appears twice in the full text, as in "10 (19045) (kernel 19045)", because the os
  // part already ends with it.
  EXPECT_EQ(os_version_string(), v.os + " (kernel " + v.kernel + ")");
  EXPECT_EQ(platform::os_platform(), "win32");
  EXPECT_GT(platform::total_memory_bytes(), 0u);
  EXPECT_FALSE(platform::account_name().empty());
  ASSERT_FALSE(platform::home_folders().empty());
  // Characters 1 and 2 after a drive letter, so the folder must be an absolute drive path.
  EXPECT_EQ(platform::home_folders().front().substr(1, 2), ":\\") << platform::home_folders().front();
}

// The made-up scheme has no handler, so the shell's refusal must come back as an error with a
// text.
TEST(WindowsSystemInfo, ShellRefusalIsAFailure) {
  auto opened = open_in_browser("qvnosuchscheme-7f3a://review/abc");
  ASSERT_FALSE(opened);
  EXPECT_FALSE(opened.error().empty());
}

}  // namespace
}  // namespace quorvantel::modules::bug_report
