/*
 * Opens the address with the desktop's default handler through GIO; on failure the message is
 * copied into a string before g_clear_error frees it.
 */
#include "modules/bug_report/browser.hpp"

#include <gio/gio.h>

namespace quorvantel::modules::bug_report {

std::expected<void, std::string> open_in_browser(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
  std::string reason = error != nullptr && error->message != nullptr ? error->message : "no handler for the address";
  g_clear_error(&error);
  return std::unexpected(std::move(reason));
}

}  // namespace quorvantel::modules::bug_report
