#pragma once
// The freedesktop thumbnail cache of this user, as the Linux thumbnail source reads it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "modules/shell_preview/shell_preview.hpp"

namespace quorvantel::modules::shell_preview {

// $XDG_CACHE_HOME/thumbnails (only an absolute value counts), else ~/.cache/thumbnails.
std::optional<std::filesystem::path> thumbnail_cache_root();

// "<md5 of the URI in hex>.png", the name the cache stores a file's thumbnail under.
std::string thumbnail_file_name(std::string_view uri);

// The current cached thumbnail of the file at `path` under `cache_root`, the size folders
// tried in the order of thumbnail_folders_for(size); taken as stored, not rescaled.
std::optional<ShellPreviewImage> cached_thumbnail(std::string_view path, std::uint32_t size,
                                                  const std::filesystem::path& cache_root);

}  // namespace quorvantel::modules::shell_preview
