/*
 * Accepts or refuses a page address received from the server and, on success, hands back the very
 * same text. check_review_url settles foreign schemes first, then parses, then tests characters
 * and userinfo, the host list and plain http in that order. Its list and http flag arrive as
 * arguments; allowed_review_hosts and review_allows_http derive them from the same service
 * settings.
 */
#include "modules/bug_report/review_url.hpp"

#include <algorithm>

#include "service_settings.hpp"
#include "util/url.hpp"

namespace quorvantel::modules::bug_report {
namespace {

std::unexpected<std::string> untrusted(std::string_view host) {
  return std::unexpected("Server returned a URL on an untrusted host (" + std::string(host) + "); aborting.");
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The scheme as a URL reader takes it (lower case), or empty when the text has none.
std::string scheme_of(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= 0x20) ++i;
  std::string scheme;
  if (i >= text.size() || !is_ascii_alpha(text[i])) return {};
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':') return scheme;
    if (!(is_ascii_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return {};
    scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return {};
}

// Characters a browser drops, rewrites or reads differently from the text as written.
bool has_ambiguous_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c <= 0x20 || c == 0x7F || c == '\\';
  });
}

// An "@" before the path: userinfo, even an empty one.
bool authority_has_at(std::string_view url) {
  const auto colon = url.find(':');
  std::size_t start = colon == std::string_view::npos ? 0 : colon + 1;
  while (start < url.size() && url[start] == '/') ++start;
  const auto end = url.find_first_of("/?#", start);
  return url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start).find('@') !=
         std::string_view::npos;
}

}  // namespace

std::expected<std::string, std::string> check_review_url(std::string_view url, std::span<const std::string> allowed_hosts,
                                                         bool allow_http) {
  const std::string scheme = scheme_of(url);
  // A non-empty scheme proves there is a colon, so the substr below cannot throw.
  if (!scheme.empty() && scheme != "http" && scheme != "https") {
    // Only named for the message: the host the address would have under https.
    const auto as_https = util::parse_url("https" + std::string(url.substr(url.find(':'))));
    return untrusted(as_https ? as_https->host : std::string());
  }
  auto parsed = util::parse_url(url);
  if (!parsed) return std::unexpected("server URL parse: " + parsed.error());
  const std::string& host = parsed->host;  // lower case already
  if (has_ambiguous_character(url) || !parsed->username.empty() || !parsed->password.empty() ||
      authority_has_at(url)) {
    return untrusted(host);
  }
  // Whole-string match: an entry "a.b" does not admit "x.a.b", and an empty list refuses every
  // address.
  if (std::find(allowed_hosts.begin(), allowed_hosts.end(), host) == allowed_hosts.end()) return untrusted(host);
  if (parsed->scheme == "http" && !allow_http) return untrusted(host);
  return std::string(url);
}

std::vector<std::string> allowed_review_hosts() {
  const auto& s = service_settings();
  std::vector<std::string> hosts;
  // An origin that does not parse adds no host, so the list may come back empty.
  if (auto web = util::parse_url(s.webapp_origin)) hosts.push_back(web->host);
  if (s.dev_review_hosts) {
    hosts.emplace_back(s.dev_webapp_host);
    hosts.emplace_back("localhost");
    hosts.emplace_back("127.0.0.1");
  }
  return hosts;
}

bool review_allows_http() { return service_settings().dev_review_hosts; }

}  // namespace quorvantel::modules::bug_report
