// Linux names are bytes; the program treats them as UTF-8.

#include "platform/names.hpp"

#include "util/utf8.hpp"

namespace quorvantel::platform {

// The bytes are taken over unchecked, so even invalid UTF-8 still names the same file.
std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(std::string(text)); }

std::string path_to_utf8(const std::filesystem::path& path) { return path.native(); }

// Gives nothing for a name that is not valid UTF-8, where path_to_utf8 would hand out the raw
// bytes.
std::optional<std::string> path_to_unicode(const std::filesystem::path& path) {
  if (!util::is_valid_utf8(path.native())) return std::nullopt;
  return path.native();
}

// For showing only: once bytes were replaced, the text no longer leads back to the file.
std::string path_to_display(const std::filesystem::path& path) { return util::replace_invalid_utf8(path.native()); }

// Case counts: Readme and readme are different names.
bool same_component(const std::filesystem::path& a, const std::filesystem::path& b) { return a == b; }

}  // namespace quorvantel::platform
