#include "modules/persistence/loader.hpp"

#include "log/log.hpp"
#include "modules/persistence/store.hpp"
#include "modules/persistence/versioned_payload.hpp"

namespace quorvantel::modules::persistence {

std::optional<json::Value> load_record_value(const std::string& folder, std::string_view file_name) {
  auto store = Store::read(folder, file_name);
  if (!store) {
    if (!store.error().not_found)
      log::warn(kLogTarget, "persistence: failed to read {}: {}", file_name, store.error().message);
    return std::nullopt;
  }
  const json::Value* payload = store->get(kPayloadKey);
  if (!payload) return std::nullopt;
  auto envelope = VersionedPayload::from_json_value(*payload);
  if (!envelope) return *payload;  // written before the envelope existed
  if (envelope->schemaVersion != kSchemaVersion) {
    log::warn(kLogTarget, "persistence: {} schemaVersion={} (current={}); using defaults", file_name,
              envelope->schemaVersion, kSchemaVersion);
    return std::nullopt;
  }
  return std::move(envelope->data);
}

}  // namespace quorvantel::modules::persistence
