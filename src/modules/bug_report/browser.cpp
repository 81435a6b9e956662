/*
 * Passes the address to the program's shared shell actions and returns their result unchanged,
 * error text included.
 */
#include "modules/bug_report/browser.hpp"

#include "platform/shell_actions.hpp"

namespace quorvantel::modules::bug_report {

std::expected<void, std::string> open_in_browser(const std::string& url) {
  return platform::shell_actions().open_url(url);
}

}  // namespace quorvantel::modules::bug_report
