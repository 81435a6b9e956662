/*
 * Derives the folders from environment variables, read through a lookup that app_folders binds to
 * the real environment. Data and log fall back to folders below HOME and end up empty without it;
 * temp falls back to /tmp, and runtime has no fallback. The identifier is added to data and log
 * only.
 */
#include "platform/app_folders.hpp"

#include <cstdlib>

#include "platform/linux/xdg.hpp"

namespace quorvantel::platform {

std::optional<std::string> process_env(std::string_view name) {
  // getenv needs a terminated string, which a string_view does not promise, so the name is copied
  // first.
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::filesystem::path xdg_folder(const EnvLookup& env, std::string_view name, std::string_view fallback) {
  // A relative value counts as unset: XDG_DATA_HOME=data with HOME=/home/u gives
  // /home/u/.local/share.
  if (auto v = env(name); v && !v->empty() && (*v)[0] == '/') return std::filesystem::path(*v);
  auto home = env("HOME");
  if (!home || home->empty()) return {};
  return std::filesystem::path(*home) / fallback;
}

AppFolders app_folders_from(std::string_view identifier, const EnvLookup& env) {
  const std::string id(identifier);

  AppFolders f;
  if (auto data = xdg_folder(env, "XDG_DATA_HOME", ".local/share"); !data.empty()) f.app_data = data / id;
  if (auto state = xdg_folder(env, "XDG_STATE_HOME", ".local/state"); !state.empty()) f.log = state / id / "logs";
  if (auto tmp = env("TMPDIR"); tmp && !tmp->empty() && (*tmp)[0] == '/') {
    f.temp = *tmp;
  } else {
    f.temp = "/tmp";
  }
  if (auto run = env("XDG_RUNTIME_DIR"); run && !run->empty() && (*run)[0] == '/') f.runtime = *run;
  return f;
}

AppFolders app_folders(std::string_view identifier) { return app_folders_from(identifier, process_env); }

}  // namespace quorvantel::platform
