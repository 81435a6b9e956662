// The system's hand-off (gio) reports a failure when the desktop has no handler for the address.

#include "modules/bug_report/browser.hpp"

#include <gtest/gtest.h>

namespace quorvantel::modules::bug_report {
namespace {

TEST(BugReportBrowser, NoHandlerIsAFailureWithItsReason) {
  auto opened = open_in_browser("qvnosuchscheme-7f3a://review/abc");
  ASSERT_FALSE(opened);
  EXPECT_FALSE(opened.error().empty());
}

}  // namespace
}  // namespace quorvantel::modules::bug_report
