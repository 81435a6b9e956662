#pragma once
// Which address-like texts the log redaction keeps: the private and loopback ranges stay, so a
// report still shows how the program reached local services.

#include <string_view>

namespace quorvantel::modules::bug_report {

// For a text of four dot-separated groups of 1 to 3 digits: true when it begins "10.", "127.",
// "192.168." or "169.254.", is "0.0.0.0", or is 172.16.x.x to 172.31.x.x.
bool is_private_ipv4_text(std::string_view text);

// True when the text reads as an IPv6 address (an IPv4 tail and a "%zone" allowed) outside
// ::1, ::, fe80::/10 and fc00::/7.
bool is_public_ipv6_text(std::string_view text);

}  // namespace quorvantel::modules::bug_report
