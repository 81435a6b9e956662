#pragma once
// The preview stored with an item when it is staged: a text excerpt for text files, a
// PNG thumbnail for images (preview_image.hpp). Document texts come with the file operations.

#include <filesystem>
#include <optional>
#include <string>

#include "state/stash_item.hpp"

namespace quorvantel::modules::stash {

inline constexpr std::size_t preview_chars = 1500;

// The preview of a staged copy for its kind, or none; never fails.
std::optional<std::string> build_item_preview(const std::filesystem::path& staged, state::StashItemKind kind);

}  // namespace quorvantel::modules::stash
