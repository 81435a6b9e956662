#pragma once
// The check on paths the web pages ask to open or to stage: not too long, no NUL, existing, and
// not inside the system's own folders (the temporary and the application data folders are
// allowed even when they lie inside one).

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "shell/app.hpp"

namespace quorvantel::commands {

inline constexpr std::size_t kMaxOpenPathBytes = 32'768;

// The canonical path (links resolved), or the error text.
std::expected<std::filesystem::path, std::string> validate_open_path(const shell::App& app, std::string_view path);

// The comparison key of a path: canonical when it can be, as text, without the long-path
// prefix, ASCII letters in lower case.
std::string normalized_path_text(const std::filesystem::path& path);

// The same key for a text that was canonicalised already.
std::string path_key(std::string text);

// Per target: the refused system folder prefixes (lower case, with their trailing separator),
// and whether a text names a device rather than a file.
std::span<const std::string_view> system_path_prefixes();
bool is_device_path(std::string_view text);

}  // namespace quorvantel::commands
