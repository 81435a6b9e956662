// XDG base directories: a variable counts only when it holds an absolute path.

#include "platform/folders.hpp"

#include <cstdlib>

namespace quorvantel::platform {
namespace {

// XDG_DATA_HOME=/data gives /data plus app_identity; with it unset or relative, HOME=/home/u gives
// /home/u/.local/share plus app_identity. The folder is not created here.
std::expected<std::filesystem::path, FsError> xdg(const char* var, const char* fallback_below_home) {
  if (const char* v = std::getenv(var); v != nullptr && v[0] == '/') {
    return std::filesystem::path(v) / app_identity;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    return std::unexpected(FsError{FsErrorKind::not_found, std::string("cannot resolve ") + var + ": HOME is not set"});
  }
  return std::filesystem::path(home) / fallback_below_home / app_identity;
}

}  // namespace

std::expected<std::filesystem::path, FsError> app_data_dir() { return xdg("XDG_DATA_HOME", ".local/share"); }

std::expected<std::filesystem::path, FsError> local_app_data_dir() { return xdg("XDG_STATE_HOME", ".local/state"); }

// Unlike the two above, this cannot fail and adds no app_identity, so the result is a folder
// shared with other programs.
std::filesystem::path temp_dir() {
  if (const char* v = std::getenv("TMPDIR"); v != nullptr && v[0] == '/') return std::filesystem::path(v);
  return "/tmp";
}

}  // namespace quorvantel::platform
