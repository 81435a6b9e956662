#pragma once
// The JSON key-value store behind the state files: one file per store in the folder of the
// state files, holding one JSON object. The persister keeps its envelope under "payload".

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace quorvantel::modules::persistence {

inline constexpr std::string_view kLogTarget = "quorvantel_lib::modules::persistence";
inline constexpr std::string_view kPayloadKey = "payload";

// Writes a whole file, dated `modified` when given (nanoseconds since 1970 UTC); the store
// saves through it so tests can watch or refuse writes.
using WriteFileFn = std::function<std::expected<void, std::string>(const std::string& path, std::string_view bytes,
                                                                   std::optional<std::int64_t> modified)>;

struct StoreReadError {
  bool not_found = false;  // no such file: a first start, not a fault
  std::string message;
};

class Store {
 public:
  // The store of an existing file. A file that cannot be read, is not JSON or is not an
  // object is an error with the reason.
  static std::expected<Store, StoreReadError> read(const std::string& folder, std::string_view file_name);

  // The store to be saved: the folder is created when missing; the current content is
  // kept when it can be read, and a file that cannot be read (logged at warn) starts empty,
  // so one damaged file never stops later saves.
  static std::expected<Store, std::string> open_for_write(const std::string& folder, std::string_view file_name);

  // The store to be saved with `object` as its current content, for a writer that knows the
  // file already (it wrote it last); the folder is created when missing.
  static std::expected<Store, std::string> open_known(const std::string& folder, std::string_view file_name,
                                                      json::Value object);

  // Null when the key is absent.
  const json::Value* get(std::string_view key) const;
  void set(std::string_view key, json::Value value);
  // Takes the value of `key` out (null when absent).
  json::Value take(std::string_view key);

  // Replaces the file atomically with the current content, dated `modified` when given.
  std::expected<void, std::string> save(const WriteFileFn& write,
                                        std::optional<std::int64_t> modified = std::nullopt) const;

  const std::string& path() const { return path_; }
  const json::Value& object() const { return object_; }

 private:
  Store(std::string path, json::Value object) : path_(std::move(path)), object_(std::move(object)) {}

  std::string path_;
  json::Value object_;
};

// `folder` joined with `name`, with one separator between them.
std::string join_path(const std::string& folder, std::string_view name);

// The text a store file holds: indented, sorted keys, ending in a newline.
std::string store_text(const json::Value& object);

}  // namespace quorvantel::modules::persistence
