/*
 * Holds one JSON object in memory together with the path it belongs to, and turns it back into
 * file text on save. Opening for writing makes sure the folder exists, then starts from the file's
 * content, from an object the caller supplies, or from an empty one. Changes stay in memory until
 * save hands the whole text to the supplied write function.
 */
#include "modules/persistence/store.hpp"

#include <filesystem>
#include <system_error>

#include "log/log.hpp"
#include "platform/atomic_file.hpp"

namespace quorvantel::modules::persistence {
namespace {

// Going through char8_t makes the path read the bytes as UTF-8 on every platform, not in the
// system's narrow encoding.
std::filesystem::path os_path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Only a failed read can report not_found; bad JSON or a non-object counts as a damaged file,
// which open_for_write logs.
std::expected<json::Value, StoreReadError> read_object(const std::string& path) {
  auto bytes = platform::read_file(path);
  if (!bytes) return std::unexpected(StoreReadError{bytes.error().not_found, std::move(bytes.error().message)});
  auto value = json::parse(*bytes);
  if (!value) return std::unexpected(StoreReadError{false, "not JSON: " + value.error().text()});
  if (!value->is_object()) return std::unexpected(StoreReadError{false, "not a JSON object"});
  return std::move(*value);
}

std::expected<void, std::string> make_folder(const std::string& folder) {
  std::error_code ec;
  // A folder that exists already is no error here.
  std::filesystem::create_directories(os_path(folder), ec);
  if (ec) return std::unexpected("cannot create folder " + folder + ": " + ec.message());
  return {};
}

}  // namespace

std::string join_path(const std::string& folder, std::string_view name) {
  std::string out = folder;
  // "state" and "a.json" give "state/a.json"; an empty folder gives the bare name, not a path at
  // the root.
  if (!out.empty() && out.back() != '/' && out.back() != '\\') out += '/';
  out += name;
  return out;
}

std::string store_text(const json::Value& object) {
  // Invalid UTF-8 inside a string becomes a replacement character; the default handler would throw
  // and lose the whole save.
  std::string out = object.dump(2, ' ', false, json::Value::error_handler_t::replace);
  out += '\n';
  return out;
}

std::expected<Store, StoreReadError> Store::read(const std::string& folder, std::string_view file_name) {
  std::string path = join_path(folder, file_name);
  auto object = read_object(path);
  if (!object) return std::unexpected(std::move(object.error()));
  return Store(std::move(path), std::move(*object));
}

std::expected<Store, std::string> Store::open_known(const std::string& folder, std::string_view file_name,
                                                    json::Value object) {
  if (auto made = make_folder(folder); !made) return std::unexpected(std::move(made.error()));
  return Store(join_path(folder, file_name), std::move(object));
}

std::expected<Store, std::string> Store::open_for_write(const std::string& folder, std::string_view file_name) {
  if (auto made = make_folder(folder); !made) return std::unexpected(std::move(made.error()));
  std::string path = join_path(folder, file_name);
  auto object = read_object(path);
  if (object) return Store(std::move(path), std::move(*object));
  if (!object.error().not_found)
    log::warn(kLogTarget, "persistence: failed to read {}: {}", file_name, object.error().message);
  return Store(std::move(path), json::Value::object());
}

const json::Value* Store::get(std::string_view key) const {
  const auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

void Store::set(std::string_view key, json::Value value) { object_[std::string(key)] = std::move(value); }

json::Value Store::take(std::string_view key) {
  const auto it = object_.find(key);
  // This becomes a JSON null, so an absent key and a stored null look the same to the caller.
  if (it == object_.end()) return nullptr;
  json::Value out = std::move(*it);
  object_.erase(it);
  return out;
}

std::expected<void, std::string> Store::save(const WriteFileFn& write, std::optional<std::int64_t> modified) const {
  return write(path_, store_text(object_), modified);
}

}  // namespace quorvantel::modules::persistence
