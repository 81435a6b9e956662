// The review page goes to the browser through the program's shell actions, and their refusal
// comes back as the reason.

#include "modules/bug_report/browser.hpp"

#include <gtest/gtest.h>

#include "fakes/recording_shell_actions.hpp"

namespace quorvantel::modules::bug_report {
namespace {

TEST(BugReportBrowser, HandsTheAddressToTheShellActionsAsItIs) {
  fakes::RecordingShellActions shell;
  const std::string url = "https://LOCALHOST:8443/review/abc?t=1#top";
  ASSERT_TRUE(open_in_browser(url).has_value());
  EXPECT_EQ(shell.calls(), std::vector<std::string>{"open_url " + url});

  shell.fail("open_url", "no handler for https");
  auto refused = open_in_browser(url);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "no handler for https");
}

}  // namespace
}  // namespace quorvantel::modules::bug_report
