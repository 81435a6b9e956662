/*
 * Decides whether a path sent by a page may be used, and builds the text keys for that decision.
 * The path is resolved first and its key is matched against the system prefixes; only a match
 * leads to the check of the temporary and application data folders. Keys from both sides pass
 * through path_key, which makes them comparable as plain text.
 */
#include "commands/open_path.hpp"

#include <algorithm>

#include "platform/fs.hpp"
#include "platform/names.hpp"

namespace quorvantel::commands {
namespace {

constexpr std::string_view kUncPrefix = "\\\\?\\UNC\\";
constexpr std::string_view kLongPrefix = "\\\\?\\";

// A folder that cannot be determined gives no key and so allows nothing.
std::optional<std::string> folder_key(const shell::Result<std::filesystem::path>& folder) {
  if (!folder) return std::nullopt;
  return normalized_path_text(*folder);
}

}  // namespace

std::string path_key(std::string text) {
  // The UNC form must be tested first because it also begins with the shorter prefix. For example,
  // \\?\UNC\Srv\X becomes \\srv\x, and \\?\C:\A becomes c:\a.
  if (text.starts_with(kUncPrefix)) {
    text = "\\\\" + text.substr(kUncPrefix.size());
  } else if (text.starts_with(kLongPrefix)) {
    text.erase(0, kLongPrefix.size());
  }
  // Only A to Z change, so the bytes of multi-byte UTF-8 characters stay intact.
  std::ranges::transform(text, text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return text;
}

std::string normalized_path_text(const std::filesystem::path& path) {
  const auto canonical = platform::real_path(path);
  return path_key(platform::path_to_display(canonical ? *canonical : path));
}

std::expected<std::filesystem::path, std::string> validate_open_path(const shell::App& app, std::string_view path) {
  if (path.size() > kMaxOpenPathBytes) return std::unexpected("Path is too long");
  if (path.find('\0') != std::string_view::npos) return std::unexpected("Path contains NUL");
  if (is_device_path(path)) return std::unexpected("Rejected system path: " + std::string(path));
  auto canonical = platform::real_path(platform::path_from_utf8(path));
  if (!canonical) return std::unexpected("Path not accessible: " + canonical.error().message);
  // The key comes from the resolved path, so a link that leads into a system folder is matched by
  // its target.
  const std::string key = path_key(platform::path_to_display(*canonical));
  const auto system = std::ranges::any_of(system_path_prefixes(), [&](std::string_view p) { return key.starts_with(p); });
  if (!system) return *canonical;
  const auto temp_key = folder_key(app.temp_dir());
  const auto app_key = folder_key(app.app_data_dir());
  if ((temp_key && key.starts_with(*temp_key)) || (app_key && key.starts_with(*app_key))) return *canonical;
  return std::unexpected("Rejected system path: " + platform::path_to_display(*canonical));
}

}  // namespace quorvantel::commands
