#include "platform/linux/glib.hpp"

#include <filesystem>
#include <system_error>

#include "platform/names.hpp"

namespace quorvantel::platform {

std::optional<std::string> file_uri(std::string_view path) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path_from_utf8(path), ec);
  if (ec) return std::nullopt;
  GError* error = nullptr;
  std::unique_ptr<gchar, GFreeText> uri(g_filename_to_uri(absolute.c_str(), nullptr, &error));
  g_clear_error(&error);
  if (!uri) return std::nullopt;
  return std::string(uri.get());
}

}  // namespace quorvantel::platform
