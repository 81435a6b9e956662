#pragma once
// Reading the freedesktop thumbnail cache: <cache>/thumbnails/<size folder>/<md5 of the
// file's URI>.png, valid only while its Thumb::URI names the file and its Thumb::MTime is the
// file's modification time (a stale thumbnail shows an old picture, so it is never used).

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvantel::modules::shell_preview {

// The cache's size folders in the order they are tried for a wanted size: the smallest that
// is at least that large, then the larger ones, then the smaller ones from large to small.
std::vector<std::string_view> thumbnail_folders_for(std::uint32_t size);

// The tEXt chunks of a PNG file (keyword -> text); none when it is not a well-formed PNG
// chunk sequence up to its IEND chunk.
std::optional<std::map<std::string, std::string>> png_text_chunks(std::span<const std::uint8_t> png);

// Whether a cached thumbnail belongs to the file with this URI and modification time.
bool thumbnail_is_current(std::span<const std::uint8_t> png, std::string_view uri, std::int64_t mtime_seconds);

}  // namespace quorvantel::modules::shell_preview
