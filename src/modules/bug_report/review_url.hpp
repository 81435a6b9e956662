#pragma once
// Whether the review address the upload service answered may be opened in the browser: its
// host, as a browser reads the address, must be one of the trusted hosts, and the text must be
// one a browser reads the same way we do (no userinfo, backslash, space or control character).

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvantel::modules::bug_report {

// The text to open (exactly `url`), or "server URL parse: {e}" or "Server returned a URL on an
// untrusted host ({host}); aborting.". Only https passes unless `allow_http`.
std::expected<std::string, std::string> check_review_url(std::string_view url, std::span<const std::string> allowed_hosts,
                                                         bool allow_http);

// The hosts this build trusts for review pages: the web app's host; with development hosts on,
// also the development web-app host, "localhost" and "127.0.0.1".
std::vector<std::string> allowed_review_hosts();
bool review_allows_http();

}  // namespace quorvantel::modules::bug_report
