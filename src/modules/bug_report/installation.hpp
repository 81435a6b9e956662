#pragma once
// The installation's identity for the upload signature: a version 4 UUID made at the first
// upload and kept in "installation.json"; its first 8 characters are the tag that keys the
// signature together with the signing label.

#include <expected>
#include <string>
#include <string_view>

#include "modules/persistence/persister.hpp"

namespace quorvantel::modules::bug_report {

inline constexpr std::string_view kInstallationFile = "installation.json";
inline constexpr std::size_t kInstallTagChars = 8;

struct InstallationId {
  static constexpr std::string_view json_name = "InstallationId";
  std::string id;
  static constexpr auto json_fields() { return std::tuple{json::req("id", &InstallationId::id)}; }
};

// The stored id, or a new one (queued for saving) when there is none or it is not a UUID.
std::string installation_id(persistence::Persister& persister);

std::string install_tag(std::string_view id);

}  // namespace quorvantel::modules::bug_report
