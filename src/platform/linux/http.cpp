/*
 * Runs one blocking HTTPS request through libcurl. send checks the request, configures a handle
 * and lets curl_easy_perform call back into a Transfer on its stack, which builds the response
 * head line by line and then passes body data to the sink or collects it. A callback that stops
 * the transfer first records its reason in failure, and send reports that reason ahead of
 * libcurl's own code. The callbacks run on the calling thread inside curl_easy_perform, so
 * Transfer needs no lock.
 */
#include "platform/http.hpp"

#include <curl/curl.h>

#include <charconv>
#include <memory>
#include <mutex>

namespace quorvantel::platform::http {
namespace {

using detail::trim;

using Clock = std::chrono::steady_clock;

struct Transfer {
  const Request* request = nullptr;
  const Sink* sink = nullptr;
  CURL* curl = nullptr;
  ResponseHead head;
  // Stays false through interim answers and followed redirects; set once the head that belongs to
  // the caller is complete.
  bool head_done = false;
  std::string body;
  // Never exceeds max_body_bytes, because chunk refuses data before counting it; the subtraction
  // there relies on this.
  std::uint64_t received = 0;
  // Starts when the Transfer is made, so time spent connecting counts towards the stall limit as
  // well.
  Clock::time_point last_byte = Clock::now();
  std::optional<Error> failure;  // why a callback stopped the transfer

  // Returns false so that a callback can record its reason and stop in one statement.
  bool fail(ErrorKind kind, std::string message) {
    failure = Error{kind, std::move(message)};
    return false;
  }

  // The blank line after a header block: a redirect being followed or an interim answer
  // starts another block; anything else is the final head.
  bool end_of_head() {
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    head.status = static_cast<int>(code);
    if (code >= 100 && code < 200) return true;
    const bool redirect = code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
    // Only a redirect that libcurl will follow is skipped. With following turned off, or without a
    // Location header, a 302 is the final answer and its head goes to the caller.
    if (request->redirects == Redirects::follow_https && redirect && head.header("Location")) return true;
    head_done = true;
    if (auto len = head.header("Content-Length")) head.content_length = detail::content_length(*len);
    // Refuses an oversized body before any of it is read; a length equal to the limit passes.
    // Without a usable Content-Length the check in chunk does the work alone.
    if (head.content_length && *head.content_length > request->max_body_bytes)
      return fail(ErrorKind::too_large, "the answer announces " + std::to_string(*head.content_length) +
                                            " bytes, more than the limit of " +
                                            std::to_string(request->max_body_bytes));
    if (sink && sink->on_head) {
      if (auto r = sink->on_head(head); !r) return fail(ErrorKind::sink, r.error());
    }
    return true;
  }

  bool header_line(std::string_view line) {
    last_byte = Clock::now();
    if (line.starts_with("HTTP/")) {
      // A status line opens a new block, so headers of an earlier redirect or interim answer do
      // not leak into the final head.
      head = ResponseHead{};
      return true;
    }
    if (trim(line).empty()) return end_of_head();
    const auto colon = line.find(':');
    // A line without a colon is no header field and is passed over without ending the transfer.
    if (colon == std::string_view::npos) return true;
    head.headers.push_back(Header{std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    return true;
  }

  bool chunk(std::string_view data) {
    last_byte = Clock::now();
    if (!head_done && !end_of_head()) return false;
    // Compares with the room left, which cannot wrap around: with a limit of 100 and 90 received,
    // a chunk of 11 is refused and one of 10 fits.
    if (data.size() > request->max_body_bytes - received)
      return fail(ErrorKind::too_large, "the body is longer than the limit of " +
                                            std::to_string(request->max_body_bytes) + " bytes");
    received += data.size();
    if (sink && sink->on_chunk) {
      // With an on_chunk sink the data goes there alone, and the returned Response has an empty
      // body.
      if (auto r = sink->on_chunk(data); !r) return fail(ErrorKind::sink, r.error());
    } else {
      body.append(data);
    }
    return true;
  }

  bool stalled() {
    const auto stall = request->stall_timeout;
    // A stall time-out of zero or less turns this check off.
    if (stall.count() <= 0 || Clock::now() - last_byte < stall) return false;
    failure = Error{ErrorKind::timeout, "no data received for " + detail::duration_text(stall)};
    return true;
  }
};

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // Any count other than the one handed in makes libcurl abort the transfer.
  return t->header_line(std::string_view(data, size * n)) ? size * n : 0;
}

size_t on_write(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // The error constant stops the transfer even for an empty chunk, where returning 0 would read as
  // success.
  return t->chunk(std::string_view(data, size * n)) ? size * n : CURL_WRITEFUNC_ERROR;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // libcurl calls this regularly even when nothing arrives, which is what lets a silent connection
  // be noticed; a non-zero result aborts.
  return static_cast<Transfer*>(user)->stalled() ? 1 : 0;
}

// Sorts libcurl codes into the program's kinds. send words time-outs and refused redirects itself,
// so those never get this far from there; codes not listed count as protocol errors.
ErrorKind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return ErrorKind::connect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      return ErrorKind::tls;
    case CURLE_OPERATION_TIMEDOUT:
      return ErrorKind::timeout;
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ErrorKind::redirect;
    case CURLE_FILESIZE_EXCEEDED:
      return ErrorKind::too_large;
    default:
      return ErrorKind::protocol;
  }
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

void global_init() {
  static std::once_flag once;
  // call_once keeps two first requests on different threads from running libcurl's global setup at
  // the same time.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::expected<Response, Error> send(const Request& request, const Sink* sink) {
  if (auto ok = check_request(request); !ok) return std::unexpected(ok.error());
  global_init();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return std::unexpected(Error{ErrorKind::protocol, "could not start a transfer"});
  CURL* c = curl.get();

  Transfer t;
  t.request = &request;
  t.sink = sink;
  t.curl = c;

  // libcurl keeps only a pointer to this list, so it has to live until the transfer has ended.
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const auto& h : request.headers) {
    // "Name;" sends a header with an empty value; "Name:" would remove it.
    const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    // A failed append leaves the old list untouched, still owned by headers and freed on return.
    if (!next) return std::unexpected(Error{ErrorKind::protocol, "out of memory"});
    (void)headers.release();
    // Appending returns the head of the same list, so resetting without the release before it
    // would free the nodes that next points to.
    headers.reset(next);
  }

  char error_text[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  // Keeps libcurl from using signals for time-outs, which would affect the whole process when
  // requests run on several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_PROXY, "");  // never a proxy from the environment
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.redirects == Redirects::follow_https ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.ca_file.empty()) {
    curl_easy_setopt(c, CURLOPT_CAINFO, request.ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);  // that file alone, not the system folder too
  }
  if (!request.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (request.method == Method::post) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // The body is not copied: request must stay unchanged until curl_easy_perform returns. The
    // explicit size lets it contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // libcurl leaves the progress callback uncalled unless this is switched to 0, and the stall
  // check would then never run.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);

  const CURLcode code = curl_easy_perform(c);
  // Comes before the code check, since libcurl knows a stop by a callback only as a general write
  // or abort error.
  if (t.failure) return std::unexpected(*t.failure);
  if (code != CURLE_OK) {
    const std::string cause = error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(code);
    if (code == CURLE_OPERATION_TIMEDOUT) {
      // The connect time-out covers the TLS handshake too.
      curl_off_t secured = 0;
      // Stays 0 until a TLS handshake completes, so 0 here puts the time-out down to connecting
      // rather than to the whole request.
      curl_easy_getinfo(c, CURLINFO_APPCONNECT_TIME_T, &secured);
      if (secured == 0)
        return std::unexpected(Error{ErrorKind::timeout, "could not connect within " + detail::duration_text(request.connect_timeout)});
      return std::unexpected(Error{ErrorKind::timeout, "the request did not end within " + detail::duration_text(request.total_timeout)});
    }
    if (code == CURLE_UNSUPPORTED_PROTOCOL)
      return std::unexpected(Error{ErrorKind::redirect, "redirect to a non-https address refused (" + cause + ")"});
    if (code == CURLE_TOO_MANY_REDIRECTS)
      return std::unexpected(Error{ErrorKind::redirect, "more than 5 redirects"});
    // The library's name for the failure, then its detail (host, port, the system's reason).
    Error failed{kind_of(code), curl_easy_strerror(code)};
    if (cause != failed.message) failed.causes.push_back(cause);
    return std::unexpected(std::move(failed));
  }
  // Covers a transfer that ended without a head accepted as final. end_of_head returns false only
  // through fail, so failure is set when it is read here.
  if (!t.head_done && !t.end_of_head()) return std::unexpected(*t.failure);
  return Response{std::move(t.head), std::move(t.body)};
}

}  // namespace quorvantel::platform::http
