#pragma once
// HTTPS requests: one blocking call per request, for the updater and the bug-report upload.
// Only https addresses are accepted, redirects included; time-outs are always in force; the
// body is either collected (up to a cap) or handed to a sink chunk by chunk as it arrives.
// Linux: libcurl. Windows: WinHTTP with the system's trust store.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvantel::platform::http {

enum class Method { get, post };

// What to do with a 3xx answer: hand it back as it is, or follow up to five redirects, each
// of which must lead to an https address.
enum class Redirects { none, follow_https };

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  Method method = Method::get;
  std::string url;
  std::vector<Header> headers;
  std::string body;  // sent with a POST
  std::string user_agent;
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
  // Whole request, from the start to the last body byte; zero means none.
  std::chrono::milliseconds total_timeout{std::chrono::seconds(30)};
  // The request fails when no byte arrived for this long; zero means none.
  std::chrono::milliseconds stall_timeout{std::chrono::seconds(30)};
  // An announced Content-Length above this is refused before the body is read, and a body
  // that grows past it is cut off.
  std::uint64_t max_body_bytes = 16u << 20;
  Redirects redirects = Redirects::none;
  // Empty: the system's trust store. Otherwise the only trusted CA certificates (PEM). Honoured
  // by the Linux client only; Windows always uses the system store.
  std::string ca_file;
};

struct ResponseHead {
  int status = 0;
  std::vector<Header> headers;                // of the final answer, names as sent
  std::optional<std::uint64_t> content_length;  // when the answer announced a decimal length

  // The first header of that name (compared without regard to case).
  std::optional<std::string_view> header(std::string_view name) const;
};

struct Response {
  ResponseHead head;
  std::string body;  // empty when a sink took the body
};

enum class ErrorKind {
  invalid_request,  // not an https address, a header that is not a valid name or value
  connect,          // name not resolved, connection refused or reset
  tls,              // handshake failed, certificate not trusted or for another host
  timeout,          // connect, whole-request or stall time-out
  too_large,        // the body cap
  redirect,         // to a non-https address, or too many
  protocol,         // a malformed answer
  sink,             // the caller's sink refused a chunk or the head
};

struct Error {
  ErrorKind kind;
  std::string message;               // for people: what failed
  std::vector<std::string> causes{};  // why, outermost first (the library's or the system's own words)
};

// The message followed by each cause, joined by " → ".
std::string error_text(const Error& error);

// Receives the final answer's head once, before any body byte, then each body chunk in order.
// An error from either stops the transfer and is returned as a `sink` error with its text.
struct Sink {
  std::function<std::expected<void, std::string>(const ResponseHead&)> on_head;
  std::function<std::expected<void, std::string>(std::string_view chunk)> on_chunk;
};

// Sets up the HTTP library for the process. Call once at start-up, before threads start;
// `send` calls it too, for programs (tests) that do not.
void global_init();

// Sends the request and waits for the answer. Any status is a response; failing to get one
// is an Error. With a sink the body goes to it and Response::body stays empty.
std::expected<Response, Error> send(const Request& request, const Sink* sink = nullptr);

// Checks the parts that are ours to check before anything goes on the wire: the address is
// https, header names are tokens, names and values hold no line breaks.
std::expected<void, Error> check_request(const Request& request);

// Shared by the two clients.
namespace detail {
std::string duration_text(std::chrono::milliseconds d);  // "30 s", "250 ms"
std::string_view trim(std::string_view s);              // blanks, tabs and line ends at both ends
std::optional<std::uint64_t> content_length(std::string_view value);
}  // namespace detail

}  // namespace quorvantel::platform::http
