#pragma once
// Reading http and https addresses the way browsers do (the WHATWG URL rules): tabs and line
// breaks dropped, backslashes as slashes, userinfo split off, IPv4 in all its number forms,
// IPv6 compressed, the host percent-decoded and lower-cased, default ports dropped, dot
// segments resolved, and the rest percent-encoded. Used where a host from outside must be
// checked, so two readers can never disagree about which host an address names.
// Hosts with characters outside ASCII are refused rather than mapped.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quorvantel::util {

struct Url {
  std::string scheme;  // "http" or "https"
  std::string username;
  std::string password;
  std::string host;  // a domain, dotted IPv4, or "[...]" IPv6
  std::optional<std::uint16_t> port;  // none for the scheme's default
  std::string path;  // begins with "/"
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  std::string href() const;
  std::string origin() const;  // "https://host[:port]"
};

// An absolute http or https address; the error says what is wrong.
std::expected<Url, std::string> parse_url(std::string_view input);

}  // namespace quorvantel::util
