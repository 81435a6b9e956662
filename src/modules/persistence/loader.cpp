/*
 * Loads one record's payload from its file and reports whether the file was there but unusable. An
 * absent file gives an empty result with no warning, while one that cannot be read, lacks a
 * payload or has another schema version sets the flag. In those cases keep_unusable_copy first
 * sets the file aside under a dated name, unless an identical copy is already kept.
 */
#include "modules/persistence/loader.hpp"

#include <fmt/format.h>

#include "log/log.hpp"
#include "modules/persistence/store.hpp"
#include "modules/persistence/versioned_payload.hpp"
#include "platform/atomic_file.hpp"
#include "platform/fs.hpp"
#include "platform/names.hpp"

namespace quorvantel::modules::persistence {

Loaded<json::Value> load_record_value_checked(const std::string& folder, std::string_view file_name) {
  // Loading happens before the persister starts, so no write of this file is in flight.
  if (const auto removed = platform::remove_atomic_leftovers(folder, file_name); removed > 0) {
    log::info(kLogTarget, "persistence: removed {} unfinished write(s) of {}", removed, file_name);
  }
  auto store = Store::read(folder, file_name);
  if (!store) {
    if (store.error().not_found) return {};
    log::warn(kLogTarget, "persistence: failed to read {}: {}", file_name, store.error().message);
    keep_unusable_copy(folder, file_name);
    return {std::nullopt, true};
  }
  const json::Value* payload = store->get(kPayloadKey);
  if (!payload) {
    // Every file this program writes has a payload: anything else is someone's data that the
    // next save would replace.
    log::warn(kLogTarget, "persistence: {} holds no payload", file_name);
    keep_unusable_copy(folder, file_name);
    return {std::nullopt, true};
  }
  auto envelope = VersionedPayload::from_json_value(*payload);
  if (!envelope) return {*payload, false};  // written before the envelope existed
  // Any difference counts, older or newer: nothing is converted here.
  if (envelope->schemaVersion != kSchemaVersion) {
    log::warn(kLogTarget, "persistence: {} schemaVersion={} (current={}); using defaults", file_name,
              envelope->schemaVersion, kSchemaVersion);
    keep_unusable_copy(folder, file_name);
    return {std::nullopt, true};
  }
  return {std::move(envelope->data), false};
}

// Fields are padded with zeros so that names sort by time: 9:07:02 becomes 09-07-02. The part
// before the date must match the prefix kept_copy_of looks for, or earlier copies would go
// unnoticed.
std::string unusable_copy_name(std::string_view file_name, const platform::LocalTime& t) {
  return fmt::format("{}.unreadable-{:04}-{:02}-{:02}_{:02}-{:02}-{:02}", file_name, t.year, t.month, t.day, t.hour,
                     t.minute, t.second);
}

namespace {

// The earlier copy of `file_name` that holds `bytes`, if there is one: a file that stays
// unusable is kept once, not again at every start.
std::optional<std::string> kept_copy_of(const std::string& folder, std::string_view file_name, std::string_view bytes) {
  auto entries = platform::list_dir(platform::path_from_utf8(folder));
  if (!entries) return std::nullopt;
  const std::string prefix = std::string(file_name) + ".unreadable-";
  for (const auto& e : *entries) {
    if (!e.name || !e.name->starts_with(prefix)) continue;
    const auto meta = platform::link_metadata(e.path);
    // Comparing sizes first means that only files of the same length are read in full; links and
    // anything but plain files are passed over.
    if (!meta || meta->is_link || meta->kind != platform::EntryKind::file || meta->size != bytes.size()) continue;
    if (const auto copy = platform::read_file(platform::path_to_utf8(e.path)); copy && *copy == bytes) return *e.name;
  }
  return std::nullopt;
}

}  // namespace

void keep_unusable_copy(const std::string& folder, std::string_view file_name) {
  const auto from = platform::path_from_utf8(join_path(folder, file_name));
  // If the file cannot be read, the search for an earlier copy is skipped and the copying is still
  // tried.
  if (const auto bytes = platform::read_file(join_path(folder, file_name))) {
    if (const auto kept = kept_copy_of(folder, file_name, *bytes)) {
      log::warn(kLogTarget, "persistence: {} cannot be used; a copy is kept as {}", file_name, *kept);
      return;
    }
  }
  const std::string base = unusable_copy_name(file_name, platform::local_now());
  std::string name = base;
  // Tries the dated name, then the same name with .2 up to .98 added, which makes 98 attempts.
  for (int n = 2; n < 100; ++n) {
    const auto to = platform::path_from_utf8(join_path(folder, name));
    auto copied = platform::copy_file_exclusive(from, to);
    if (copied) {
      log::warn(kLogTarget, "persistence: {} cannot be used; kept a copy as {}", file_name, name);
      return;
    }
    // Nothing exists under that name, so the copy failed for another reason and a different name
    // would not help. Otherwise the name is taken and the next one is tried.
    if (!platform::link_metadata(to)) {
      log::warn(kLogTarget, "persistence: {} cannot be used and could not be copied aside: {}", file_name,
                copied.error().message);
      return;
    }
    name = fmt::format("{}.{}", base, n);
  }
  log::warn(kLogTarget, "persistence: {} cannot be used and every copy name is taken", file_name);
}

}  // namespace quorvantel::modules::persistence
