/*
 * Turns paths into file URIs and keeps the program's own environment settings apart from the
 * user's. set_own_environment records the names it sets in g_own_names, and user_launch_context
 * takes those names out of a new launch context. Both reach the list under g_own_mutex.
 */
#include "platform/linux/glib.hpp"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/names.hpp"

namespace quorvantel::platform {
namespace {

std::mutex g_own_mutex;
std::vector<std::string> g_own_names;

}  // namespace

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

void set_own_environment(const char* name, const char* value) {
  // A variable that already exists keeps its value and is not recorded, so it still reaches the
  // user's programs; a repeated call for one name ends here too.
  if (g_getenv(name) != nullptr) return;
  g_setenv(name, value, TRUE);
  std::lock_guard lock(g_own_mutex);
  g_own_names.emplace_back(name);
}

std::unique_ptr<GAppLaunchContext, GObjectUnref> user_launch_context() {
  std::unique_ptr<GAppLaunchContext, GObjectUnref> context(g_app_launch_context_new());
  std::lock_guard lock(g_own_mutex);
  // Changes only what the context hands to a started program; this process keeps its variables.
  for (const auto& name : g_own_names) g_app_launch_context_unsetenv(context.get(), name.c_str());
  return context;
}

}  // namespace quorvantel::platform
