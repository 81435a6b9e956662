#pragma once
// The maker's services as this build knows them: fixed when the program is built (CMake cache
// variables QV_WEBAPP_ORIGIN, QV_API_ORIGIN, QV_UPDATES_ORIGIN, QV_UPDATE_PUBKEY,
// QV_TLS_CA_FILE, QV_INSTALLER_KIND, QV_PROOF_LABEL, QV_DEV_REVIEW_HOSTS, QV_DEV_WEBAPP_HOST),
// generated into the build folder, never read at run time.

#include <string_view>

namespace quorvantel {

struct ServiceSettings {
  std::string_view webapp_origin;   // "https://host[:port]", no trailing slash
  std::string_view api_origin;
  std::string_view updates_origin;
  std::string_view update_pubkey;   // base64 of a minisign public-key file (152 characters)
  std::string_view tls_ca_file;     // empty: the system's trust store
  std::string_view installer_kind;  // empty: the build does not know its installer kind
  // The bug-report upload's signing label (QV_PROOF_LABEL): a secret, never logged.
  std::string_view proof_label;
  bool dev_review_hosts = false;    // QV_DEV_REVIEW_HOSTS: development review hosts and http trusted
  std::string_view dev_webapp_host;  // QV_DEV_WEBAPP_HOST
};

const ServiceSettings& service_settings();

}  // namespace quorvantel
