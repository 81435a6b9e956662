/*
 * Cuts the name and the extension from a path as text alone; searching only the name keeps dots in
 * folders out.
 */
#include "util/file_name.hpp"

#include "util/ascii.hpp"

namespace quorvantel::util {

std::string_view file_name_of(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> file_name_extension(std::string_view path, LeadingDot leading) {
  const std::string_view name = file_name_of(path);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
  // Only a dot at index 0 counts here, so ".a.png" still has the extension "png".
  if (dot == 0 && leading == LeadingDot::belongs_to_name) return std::nullopt;
  return ascii_lower(name.substr(dot + 1));
}

}  // namespace quorvantel::util
