/*
 * Builds the path of a read error from the inside out, each enclosing level putting its key or
 * index in front.
 */
#include "json/error.hpp"

namespace quorvantel::json {

std::string ReadError::text() const {
  if (path.empty()) return message;
  return path + ": " + message;
}

ReadError ReadError::under(std::string_view key) && {
  std::string p(key);
  if (!path.empty()) {
    // An index follows without a dot: "items" over "[2].name" gives "items[2].name".
    if (path.front() != '[') p += '.';
    p += path;
  }
  path = std::move(p);
  return std::move(*this);
}

ReadError ReadError::under_index(std::size_t index) && {
  std::string p = "[" + std::to_string(index) + "]";
  if (!path.empty()) {
    if (path.front() != '[') p += '.';
    p += path;
  }
  path = std::move(p);
  return std::move(*this);
}

}  // namespace quorvantel::json
