/*
 * Validates a request before it is sent and holds the text helpers for headers, lengths and
 * errors. check_request tests the address, then each header, then the user agent, and returns the
 * first failure. Its tests share valid_value, so loosening that one loosens all three.
 */
#include "platform/http.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quorvantel::platform::http {
namespace {

bool iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values other than EOF, which a plain char above
           // 0x7f can be, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// RFC 9110 token characters.
bool token_char(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Tabs pass, and so do bytes from 0x80 up, so UTF-8 text is accepted.
bool valid_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == '\r' || u == '\n' || u == 0 || (u < 0x20 && u != '\t') || u == 0x7f;
  });
}

}  // namespace

std::string error_text(const Error& error) {
  std::string out = error.message;
  for (const auto& cause : error.causes) out += " → " + cause;
  return out;
}

// The view points into this head's own storage: it must not outlive the head or a change to its
// headers.
std::optional<std::string_view> ResponseHead::header(std::string_view name) const {
  for (const auto& h : headers)
    if (iequal(h.name, name)) return std::string_view(h.value);
  return std::nullopt;
}

namespace detail {

std::string duration_text(std::chrono::milliseconds d) {
  const auto ms = d.count();
  // Only whole seconds are shortened: 30000 gives "30 s", 1500 stays "1500 ms".
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

std::optional<std::uint64_t> content_length(std::string_view value) {
  const auto t = trim(value);
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // from_chars stops at the first character that is no digit, so the end must be checked as well:
  // "12, 12" parses 12 but is refused. A sign or a number beyond 64 bits also gives none.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

}  // namespace detail

std::expected<void, Error> check_request(const Request& request) {
  constexpr std::string_view scheme = "https://";
  if (request.url.size() <= scheme.size() || !iequal(std::string_view(request.url).substr(0, scheme.size()), scheme))
    return std::unexpected(Error{ErrorKind::invalid_request, "not an https address"});
  if (!valid_value(request.url) || request.url.find(' ') != std::string::npos)
    return std::unexpected(Error{ErrorKind::invalid_request, "the address holds control characters or blanks"});
  for (const auto& h : request.headers) {
    // all_of is true for an empty range, so an empty name needs its own test.
    if (h.name.empty() || !std::all_of(h.name.begin(), h.name.end(), token_char))
      return std::unexpected(Error{ErrorKind::invalid_request, "invalid header name \"" + h.name + "\""});
    if (!valid_value(h.value))
      return std::unexpected(Error{ErrorKind::invalid_request, "invalid value for header " + h.name});
  }
  if (!valid_value(request.user_agent))
    return std::unexpected(Error{ErrorKind::invalid_request, "invalid user agent"});
  return {};
}

}  // namespace quorvantel::platform::http
