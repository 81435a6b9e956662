#pragma once
// Asking the update service for a newer version. A builder takes the endpoints in order of
// preference (https only) and the request headers; the check tries the endpoints in turn
// until one gives a usable manifest, and offers its release when it is newer than the running
// version. Nothing here touches the application state.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/updater/found_update.hpp"
#include "modules/updater/semver.hpp"
#include "util/url.hpp"

namespace quorvantel::modules::updater {

inline constexpr std::string_view kLogTarget = "quorvantel_lib::modules::updater";

// What this build is: the markers of the endpoint addresses come from here.
struct Target {
  std::string os;    // "windows" or "linux"
  std::string arch;  // "x86_64"
  std::string installer_kind;  // empty: unknown, the platform key with the kind is skipped
};

// The running build's target (its os name comes from the platform's own file).
Target this_target(std::string_view installer_kind);

class Updater {
 public:
  // Nothing when no newer version is offered (or an endpoint answered 204).
  std::expected<std::optional<FoundUpdate>, std::string> check() const;

 private:
  friend class UpdaterBuilder;
  Version current_;
  std::string current_text_;
  Target target_;
  Transport transport_;
  std::vector<std::string> endpoints_;
  std::vector<platform::http::Header> headers_;
};

class UpdaterBuilder {
 public:
  UpdaterBuilder(std::string_view current_version, Target target, Transport transport);

  // Replaces the endpoint list; refused when an address is not https.
  std::expected<void, std::string> endpoints(const std::vector<util::Url>& urls);
  // Refused when the name is not a header name or the value holds line breaks.
  std::expected<void, std::string> header(std::string name, std::string value);
  // Refused when the running version does not read or no endpoint is set.
  std::expected<Updater, std::string> build() const;

 private:
  std::string current_text_;
  Target target_;
  Transport transport_;
  std::vector<std::string> endpoints_;
  std::vector<platform::http::Header> headers_;
};

// An endpoint address with its markers filled in, also in their percent-encoded forms.
std::string fill_markers(std::string url, std::string_view current_version, const Target& target);

}  // namespace quorvantel::modules::updater
