#pragma once
// The upload's signature, so the web app can tell the report came from this program unaltered:
// HMAC-SHA256 over "{timestamp}.{nonce}.{canonical payload}", keyed with the SHA-256 of
// "{label}:{installation tag}". The payload is signed in a canonical text (keys in byte order,
// no white space), which the server can rebuild whatever order it reads the keys in.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "modules/bug_report/report.hpp"

namespace quorvantel::modules::bug_report {

// One fixed text per JSON value: object keys ascending by their UTF-8 bytes, no white space,
// strings escaped only where JSON requires it (", \, control characters), floats in the
// writer's shortest form (not finite: null).
std::string canonical_json(const json::Value& value);

struct Signature {
  std::uint64_t timestamp = 0;  // milliseconds since the Unix epoch
  std::string nonce;            // 24 random bytes, URL-safe base64 without padding (32 characters)
  std::string hmac;             // 64 lower-case hex digits
};

// Signs now, with a fresh nonce. Errors: "clock skew: {e}", "payload to value: {e}",
// "hmac init: {e}", "nonce: {e}".
std::expected<Signature, std::string> sign_payload(const BugReport& payload, std::string_view proof_label,
                                                   std::string_view install_tag);

// The tag for given parts (what the server recomputes).
std::expected<std::string, std::string> signature_hmac(std::uint64_t timestamp, std::string_view nonce,
                                                       std::string_view canonical_payload,
                                                       std::string_view proof_label, std::string_view install_tag);

// URL-safe base64 without padding.
std::string base64url(std::string_view bytes);

}  // namespace quorvantel::modules::bug_report
