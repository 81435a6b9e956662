#pragma once
// What the search and preview pages read of staged files: the beginning of a text file, and
// a native preview as a PNG data URI. Only paths inside the staging root are read; the file
// work runs on the blocking pool.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/call.hpp"

namespace quorvantel::commands {

inline constexpr std::uint64_t kMaxTextReadBytes = 5 * 1024 * 1024;
inline constexpr std::uint32_t kMinPreviewPx = 64;
inline constexpr std::uint32_t kMaxPreviewPx = 1024;

// The canonical path when it lies under the (canonical) staging root, component by component.
std::expected<std::filesystem::path, std::string> ensure_under_staging_root(std::string_view path);

// At most `limit` bytes from the start of the file, however it changes meanwhile, decoded as
// UTF-8 with every invalid sequence replaced by U+FFFD.
std::expected<std::string, std::string> read_text_prefix(const std::filesystem::path& path, std::uint64_t limit);

// Premultiplied RGBA to straight RGBA, in place.
void unpremultiply(std::span<std::uint8_t> rgba);

// The file's native preview at about `px` pixels as "data:image/png;base64,...".
std::expected<std::string, std::string> native_preview_data_uri(const std::filesystem::path& path, std::uint32_t px);

void read_stash_text(Call& call);
void get_native_preview_data_uri(Call& call);

}  // namespace quorvantel::commands
