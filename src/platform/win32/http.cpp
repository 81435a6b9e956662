/*
 * Sends one HTTPS request with blocking WinHTTP calls and returns the answer, or passes its body
 * to a sink piece by piece. Each call opens its own session, connection and request, in that
 * order, and shares nothing with other calls. Time-outs, protocols, redirect rules and headers are
 * set before the request goes out. The head is read next and checked for redirects and size; only
 * then does the body loop run, under a byte limit and the time-outs.
 */
#include "platform/http.hpp"

#include <windows.h>
#include <winhttp.h>

#include <charconv>
#include <vector>

#include "platform/win32/system_text.hpp"
#include "platform/win32/wide.hpp"

namespace quorvantel::platform::http {
namespace {

using detail::trim;

using Clock = std::chrono::steady_clock;
using win32::narrow;
using win32::widen;

// Closes its handle at scope end. In send the three are declared as session, connection, request,
// so they close in the reverse order.
struct Handle {
  HINTERNET h = nullptr;
  Handle() = default;
  explicit Handle(HINTERNET v) : h(v) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h) WinHttpCloseHandle(h);
  }
};

// The library's module is passed along because the texts for WinHTTP's own codes are stored in it.
// The number is added to the text so that a translated message can still be looked up.
std::string system_text(DWORD code) {
  const auto text = win32::system_message(code, GetModuleHandleW(L"winhttp.dll"));
  return text.empty() ? "error " + std::to_string(code) : text + " (" + std::to_string(code) + ")";
}

// A code not listed here counts as a connection failure, so add a case when a new one needs a kind
// of its own.
ErrorKind kind_of(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
      return ErrorKind::timeout;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      return ErrorKind::tls;
    case ERROR_WINHTTP_REDIRECT_FAILED:
      return ErrorKind::redirect;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
    case ERROR_WINHTTP_HEADER_NOT_FOUND:
      return ErrorKind::protocol;
    default:
      return ErrorKind::connect;
  }
}

// Some WinHTTP builds pass on the socket layer's own time-out code (WSAETIMEDOUT) for a read
// that waited too long.
constexpr DWORD kSocketTimedOut = 10060;

bool timed_out(DWORD code) { return code == ERROR_WINHTTP_TIMEOUT || code == kSocketTimedOut; }

// Call it straight after the failed function, because it reads the last error. connected chooses
// which limit a time-out is blamed on: the connect one before the answer is awaited, the stall one
// from then on.
std::unexpected<Error> last_error(std::string_view step, const Request& request, bool connected) {
  const DWORD code = GetLastError();
  if (timed_out(code) && !connected)
    return std::unexpected(Error{ErrorKind::timeout, "could not connect within " + detail::duration_text(request.connect_timeout)});
  if (timed_out(code))
    return std::unexpected(Error{ErrorKind::timeout, "no data received for " + detail::duration_text(request.stall_timeout)});
  return std::unexpected(Error{kind_of(code), std::string(step), {system_text(code)}});
}

// Asks twice: the first call fails on purpose and reports the size in bytes, terminator included,
// and the second fetches the text. For 20 characters the sizes are 42 and then 40, so the final
// resize leaves 20. A missing header gives nullopt.
std::optional<std::wstring> query_text(HINTERNET req, DWORD what) {
  DWORD size = 0;
  WinHttpQueryHeaders(req, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(req, what, WINHTTP_HEADER_NAME_BY_INDEX, buf.data(), &size, WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  buf.resize(size / sizeof(wchar_t));
  return buf;
}

// The status stays 0 when it cannot be read.
ResponseHead read_head(HINTERNET req) {
  ResponseHead head;
  DWORD status = 0;
  DWORD size = sizeof status;
  WinHttpQueryHeaders(req, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX, &status,
                      &size, WINHTTP_NO_HEADER_INDEX);
  head.status = static_cast<int>(status);
  if (auto raw = query_text(req, WINHTTP_QUERY_RAW_HEADERS_CRLF)) {
    const std::string text = narrow(*raw);
    std::string_view rest(text);
    bool first = true;
    while (!rest.empty()) {
      const auto end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      // The first line is the status line, which was already read as a number above.
      if (first) {
        first = false;
        continue;
      }
      // Split at the first colon only, since a value such as an address may hold more. Lines
      // without one, like the blank line at the end, are skipped.
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      head.headers.push_back(Header{std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    }
  }
  if (auto len = head.header("Content-Length")) head.content_length = detail::content_length(*len);
  return head;
}

// WinHTTP reads 0 as no limit, and so does this. Long times are capped instead of wrapping: 30
// days is 2592000000 ms and becomes 2147483647.
int to_ms(std::chrono::milliseconds d) {
  return d.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(d.count(), 0x7fffffff));
}

}  // namespace

// Empty because WinHTTP needs no process-wide start.
void global_init() {}

// Blocks until the answer is complete or an error ends it. With an on_chunk sink the returned body
// stays empty, and the sink may already have had part of the body when an error comes back.
std::expected<Response, Error> send(const Request& request, const Sink* sink) {
  if (auto ok = check_request(request); !ok) return std::unexpected(ok.error());
  const auto started = Clock::now();
  const std::wstring url = widen(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with a null pointer asks for pointers into url instead of copies. The parts are
  // not terminated, so they are read with their lengths, and url has to stay alive until then.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts) || parts.nScheme != INTERNET_SCHEME_HTTPS)
    return std::unexpected(Error{ErrorKind::invalid_request, "not a usable https address"});
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  // The query arrives as a part of its own: /a?b=1 is split into /a and ?b=1 and has to be joined
  // again.
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  const std::wstring agent = widen(request.user_agent);
  Handle session(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session.h) return last_error("open", request, false);
  // Resolve and connect share the connect time-out; sending and each read wait at most for the
  // stall time-out (or the whole request's, when that is shorter).
  const int stall = to_ms(request.stall_timeout);
  const int total = to_ms(request.total_timeout);
  // Zero means no limit, so it must not take part in the minimum. Stall 0 with total 5000 waits
  // 5000, stall 30000 with total 0 waits 30000, and 30000 with 10000 waits 10000.
  const int wait = stall == 0 ? total : (total == 0 ? stall : std::min(stall, total));
  WinHttpSetTimeouts(session.h, to_ms(request.connect_timeout), to_ms(request.connect_timeout), wait, wait);
  // The wait for the answer's head has a time-out of its own, which the one above leaves alone.
  if (wait > 0) {
    DWORD head_wait = static_cast<DWORD>(wait);
    WinHttpSetOption(session.h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head_wait, sizeof head_wait);
  }
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
#ifdef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
  protocols |= WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
#endif
  WinHttpSetOption(session.h, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);

  // This only records host and port; the network is first used when the request is sent.
  Handle connection(WinHttpConnect(session.h, host.c_str(), parts.nPort, 0));
  if (!connection.h) return last_error("connect", request, false);
  const wchar_t* verb = request.method == Method::post ? L"POST" : L"GET";
  Handle req(WinHttpOpenRequest(connection.h, verb, path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
  if (!req.h) return last_error("request", request, false);

  DWORD policy = request.redirects == Redirects::none ? WINHTTP_OPTION_REDIRECT_POLICY_NEVER
                                                      : WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  // With following allowed, WinHTTP still stops at a step from https to http and returns that
  // answer, which is handled after the head is read.
  WinHttpSetOption(req.h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
  DWORD hops = 5;
  WinHttpSetOption(req.h, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &hops, sizeof hops);

  std::wstring header_block;
  for (const auto& h : request.headers) header_block += widen(h.name) + L": " + widen(h.value) + L"\r\n";
  // The length of -1 means the block is terminated. The two flags together replace a header that
  // is present and add one that is not.
  if (!header_block.empty() &&
      !WinHttpAddRequestHeaders(req.h, header_block.c_str(), static_cast<DWORD>(-1),
                                WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
    return last_error("headers", request, false);

  // WinHTTP takes a non-const pointer and does not copy the data, so the request's body must stay
  // in place until the answer has arrived.
  void* body = request.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(request.body.data());
  const auto body_size = static_cast<DWORD>(request.body.size());
  if (!WinHttpSendRequest(req.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, body_size, body_size, 0))
    return last_error("send", request, false);
  if (!WinHttpReceiveResponse(req.h, nullptr)) return last_error("receive", request, true);

  Response response;
  response.head = read_head(req.h);
  // The Location header is required, so a 304 without one passes as an ordinary answer.
  const bool redirect_status = response.head.status >= 300 && response.head.status < 400 &&
                               response.head.header("Location").has_value();
  if (request.redirects == Redirects::follow_https && redirect_status) {
    // WinHTTP hands back the redirect it refused to follow: to plain http, or one too many.
    const auto to = *response.head.header("Location");
    if (to.size() >= 8 && std::string_view(to).substr(0, 8) != "https://" && to.find("://") != std::string::npos)
      return std::unexpected(Error{ErrorKind::redirect, "redirect to a non-https address refused"});
    return std::unexpected(Error{ErrorKind::redirect, "more than 5 redirects"});
  }
  const auto& head = response.head;
  // Refused before the sink hears of the answer. An answer that announces no length is caught by
  // the running count below.
  if (head.content_length && *head.content_length > request.max_body_bytes)
    return std::unexpected(Error{ErrorKind::too_large, "the answer announces " + std::to_string(*head.content_length) +
                                                           " bytes, more than the limit of " +
                                                           std::to_string(request.max_body_bytes)});
  if (sink && sink->on_head) {
    if (auto r = sink->on_head(head); !r) return std::unexpected(Error{ErrorKind::sink, r.error()});
  }

  std::vector<char> buf(64 * 1024);
  std::uint64_t received = 0;
  for (;;) {
    // Looked at between reads; a read already waiting can overrun the limit, but by no more than
    // its own time-out.
    if (request.total_timeout.count() > 0 && Clock::now() - started > request.total_timeout)
      return std::unexpected(Error{ErrorKind::timeout, "the request did not end within " + detail::duration_text(request.total_timeout)});
    DWORD got = 0;
    if (!WinHttpReadData(req.h, buf.data(), static_cast<DWORD>(buf.size()), &got)) {
      if (timed_out(GetLastError())) {
        // The read time-out may have been shortened to the total one. With stall 30 s and total 10
        // s, a silent server ends here after 10 s, and the total limit is named as the cause.
        if (request.total_timeout.count() > 0 && Clock::now() - started >= request.total_timeout)
          return std::unexpected(Error{ErrorKind::timeout, "the request did not end within " + detail::duration_text(request.total_timeout)});
        return std::unexpected(Error{ErrorKind::timeout, "no data received for " + detail::duration_text(request.stall_timeout)});
      }
      return last_error("read", request, true);
    }
    // A successful read of zero bytes is the end of the body.
    if (got == 0) break;
    // received stays within the limit, so the subtraction cannot wrap, whereas a sum could. With a
    // limit of 100000 and 65536 received, 34464 may still come; a longer piece is refused before
    // the sink sees it.
    if (got > request.max_body_bytes - received)
      return std::unexpected(Error{ErrorKind::too_large, "the body is longer than the limit of " +
                                                             std::to_string(request.max_body_bytes) + " bytes"});
    received += got;
    const std::string_view chunk(buf.data(), got);
    if (sink && sink->on_chunk) {
      if (auto r = sink->on_chunk(chunk); !r) return std::unexpected(Error{ErrorKind::sink, r.error()});
    } else {
      response.body.append(chunk);
    }
  }
  return response;
}

}  // namespace quorvantel::platform::http
