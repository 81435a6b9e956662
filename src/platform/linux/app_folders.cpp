#include "platform/app_folders.hpp"

#include <cstdlib>

namespace quorvantel::platform {
namespace {

// An XDG variable counts only when it holds an absolute path; relative values are to be ignored.
std::filesystem::path xdg_or(const EnvLookup& env, std::string_view name, const std::filesystem::path& home,
                             std::string_view fallback) {
  if (auto v = env(name); v && !v->empty() && (*v)[0] == '/') return std::filesystem::path(*v);
  if (home.empty()) return {};
  return home / fallback;
}

}  // namespace

AppFolders app_folders_from(std::string_view identifier, const EnvLookup& env) {
  std::filesystem::path home;
  if (auto h = env("HOME"); h && !h->empty()) home = *h;
  const std::string id(identifier);

  AppFolders f;
  if (auto data = xdg_or(env, "XDG_DATA_HOME", home, ".local/share"); !data.empty()) f.app_data = data / id;
  if (auto state = xdg_or(env, "XDG_STATE_HOME", home, ".local/state"); !state.empty()) f.log = state / id / "logs";
  if (auto tmp = env("TMPDIR"); tmp && !tmp->empty() && (*tmp)[0] == '/') {
    f.temp = *tmp;
  } else {
    f.temp = "/tmp";
  }
  if (auto run = env("XDG_RUNTIME_DIR"); run && !run->empty() && (*run)[0] == '/') f.runtime = *run;
  return f;
}

AppFolders app_folders(std::string_view identifier) {
  return app_folders_from(identifier, [](std::string_view name) -> std::optional<std::string> {
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  });
}

}  // namespace quorvantel::platform
