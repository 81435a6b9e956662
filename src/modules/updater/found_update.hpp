#pragma once
// An update a check found and nothing has installed yet: what to show, where the package is,
// its signature, and everything the download needs later (the check's headers, the key, the
// transport settings), so the install does not depend on the settings of the moment.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/http.hpp"

namespace quorvantel::modules::updater {

// How this build talks to the update service.
struct Transport {
  std::string public_key;  // base64 of the minisign public-key file
  std::string ca_file;     // empty: the system's trust store
  std::string user_agent;
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
  std::chrono::milliseconds manifest_timeout{std::chrono::seconds(30)};  // whole manifest request
  std::chrono::milliseconds stall_timeout{std::chrono::seconds(30)};     // download: no byte for this long
  std::uint64_t max_manifest_bytes = 4u << 20;
  std::uint64_t max_package_bytes = std::uint64_t{512} << 20;
};

struct FoundUpdate {
  std::string version;
  std::optional<std::string> date;  // display form
  std::optional<std::string> notes;
  std::string download_url;
  std::string signature;
  std::vector<platform::http::Header> headers;  // those of the check that found it
  Transport transport;
};

}  // namespace quorvantel::modules::updater
