/*
 * Asks the configured endpoints, one after another, whether a newer version exists. UpdaterBuilder
 * collects and checks the settings, and build() copies them into an Updater. check() fills the
 * markers of each address, sends the request and hands the body to parse_manifest. A failed
 * request, a bad status or an unusable manifest moves on to the next endpoint, while any usable
 * answer, including "no update", ends the search. The resulting FoundUpdate carries the headers
 * and transport settings, so the download needs no Updater.
 */
#include "modules/updater/updater.hpp"

#include "log/log.hpp"
#include "modules/updater/manifest.hpp"

namespace quorvantel::modules::updater {
namespace http = platform::http;

namespace {

// The search resumes behind the inserted text, so a value that itself contains `from` is not
// replaced again and the loop ends. `from` must not be empty.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// "%7B%7Bname%7D%7D" in either case of the hex digits.
void replace_encoded(std::string& text, std::string_view name, std::string_view to) {
  // The opening and the closing pair are varied separately, which makes four spellings.
  for (const char* open : {"%7B%7B", "%7b%7b"})
    for (const char* close : {"%7D%7D", "%7d%7d"}) replace_all(text, std::string(open) + std::string(name) + close, to);
}

}  // namespace

std::string fill_markers(std::string url, std::string_view current_version, const Target& target) {
  const std::pair<std::string_view, std::string_view> markers[] = {
      {"current_version", current_version},
      {"target", target.os},
      {"arch", target.arch},
      {"bundle_type", target.installer_kind},
  };
  // With os "linux" and arch "x86_64", "/{{target}}/{{arch}}" becomes "/linux/x86_64". An empty
  // installer kind simply removes its marker.
  for (const auto& [name, value] : markers) {
    replace_all(url, "{{" + std::string(name) + "}}", value);
    replace_encoded(url, name, value);
  }
  return url;
}

UpdaterBuilder::UpdaterBuilder(std::string_view current_version, Target target, Transport transport)
    : current_text_(current_version), target_(std::move(target)), transport_(std::move(transport)) {}

std::expected<void, std::string> UpdaterBuilder::endpoints(const std::vector<util::Url>& urls) {
  // Collected aside and stored only when all addresses pass, so a refused one leaves the earlier
  // endpoints in place. A successful call replaces the former list; it does not add to it.
  std::vector<std::string> list;
  for (const auto& url : urls) {
    if (url.scheme != "https") return std::unexpected("endpoint " + url.href() + " is not HTTPS");
    list.push_back(url.href());
  }
  endpoints_ = std::move(list);
  return {};
}

std::expected<void, std::string> UpdaterBuilder::header(std::string name, std::string value) {
  // The header is tried on a throwaway request, so one that http::check_request refuses is
  // reported here and never stored. The probe takes copies, because both strings are moved into
  // the list afterwards.
  http::Request probe;
  probe.url = "https://probe";
  probe.headers = {{name, value}};
  if (auto ok = http::check_request(probe); !ok) return std::unexpected(ok.error().message);
  headers_.push_back({std::move(name), std::move(value)});
  return {};
}

// The running version is parsed only here, so a malformed one surfaces now and not in the
// constructor. Everything is copied: the builder can be used again, and later changes to it do not
// reach this Updater.
std::expected<Updater, std::string> UpdaterBuilder::build() const {
  auto current = parse_version(current_text_);
  if (!current) return std::unexpected("running version: " + current.error());
  if (endpoints_.empty()) return std::unexpected("no endpoint is set");
  Updater u;
  u.current_ = std::move(*current);
  u.current_text_ = current_text_;
  u.target_ = target_;
  u.transport_ = transport_;
  u.endpoints_ = endpoints_;
  u.headers_ = headers_;
  return u;
}

std::expected<std::optional<FoundUpdate>, std::string> Updater::check() const {
  const auto keys = platform_keys(target_.os, target_.arch, target_.installer_kind);
  // Holds the latest request or manifest error for the final message; a bad status is logged but
  // not recorded here.
  std::optional<std::string> last_error;
  for (const auto& endpoint : endpoints_) {
    http::Request request;
    request.url = fill_markers(endpoint, current_text_, target_);
    request.headers = headers_;
    // Added to the request's own copy, so headers_ stays as the builder set it.
    request.headers.push_back({"Accept", "application/json"});
    request.user_agent = transport_.user_agent;
    request.ca_file = transport_.ca_file;
    request.connect_timeout = transport_.connect_timeout;
    request.total_timeout = transport_.manifest_timeout;
    // One limit serves both the whole exchange and a stall, as a manifest is small, unlike a
    // package.
    request.stall_timeout = transport_.manifest_timeout;
    request.max_body_bytes = transport_.max_manifest_bytes;
    request.redirects = http::Redirects::follow_https;

    auto response = http::send(request);
    if (!response) {
      const std::string why = http::error_text(response.error());
      log::warn(kLogTarget, "updater: request to {} failed: {}", request.url, why);
      last_error = "request to " + request.url + " failed: " + why;
      continue;
    }
    const int status = response->head.status;
    // A 204 is a definite answer, so the remaining endpoints are not asked. It must be tested
    // before the range below, which would let it through to the parser with no manifest to read.
    if (status == 204) {
      log::info(kLogTarget, "updater: {} has no update (204)", request.url);
      return std::nullopt;
    }
    if (status < 200 || status > 299) {
      log::warn(kLogTarget, "updater: {} answered status {}", request.url, status);
      continue;
    }
    auto release = parse_manifest(response->body, keys);
    if (!release) {
      log::warn(kLogTarget, "updater: unusable manifest from {}: {}", request.url, release.error());
      last_error = release.error();
      continue;
    }
    // Only a strictly higher precedence counts. Build metadata is ignored, so 1.2.0+2 is no update
    // for 1.2.0+1, and an older offer ends the search as well.
    if (!(release->version > current_)) {
      log::info(kLogTarget, "updater: {} offers {}, not newer than {}", request.url, release->version_text,
                current_text_);
      return std::nullopt;
    }
    FoundUpdate found;
    found.version = release->version_text;
    found.date = std::move(release->date);
    found.notes = std::move(release->notes);
    found.download_url = std::move(release->url);
    found.signature = std::move(release->signature);
    // The stored headers go along without the JSON Accept header; download_verified adds its own.
    found.headers = headers_;
    found.transport = transport_;
    return found;
  }
  // Reached only when no endpoint gave a usable answer; the general text appears if all of them
  // failed by status alone.
  return std::unexpected(last_error.value_or("Could not fetch a valid release JSON from the remote"));
}

}  // namespace quorvantel::modules::updater
