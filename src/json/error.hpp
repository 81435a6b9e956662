#pragma once
// The error of every JSON read: one text that names the cause, with the path of keys
// and indices that led to it ("dropZone.positionMode: unknown variant ...").

#include <expected>
#include <string>
#include <string_view>

namespace quorvantel::json {

struct ReadError {
  std::string message;
  std::string path;  // empty at the root

  // "path: message", or the message alone at the root.
  std::string text() const;

  // Returns this error as seen from one level up, under `key` (or "[index]").
  ReadError under(std::string_view key) &&;
  ReadError under_index(std::size_t index) &&;
};

template <class T>
using Result = std::expected<T, ReadError>;

inline std::unexpected<ReadError> fail(std::string message) {
  return std::unexpected(ReadError{std::move(message), {}});
}

}  // namespace quorvantel::json
