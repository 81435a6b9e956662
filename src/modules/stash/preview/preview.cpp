/*
 * Chooses the preview by item kind: images and document files go to their own builders, while
 * plain text is read here and cut to the shared length.
 */
#include "modules/stash/preview/preview.hpp"

#include "modules/stash/preview/document_preview.hpp"
#include "modules/stash/preview/preview_image.hpp"
#include "platform/fs.hpp"
#include "platform/names.hpp"
#include "util/utf8.hpp"

namespace quorvantel::modules::stash {

std::optional<std::string> build_item_preview(const std::filesystem::path& staged, state::StashItemKind kind) {
  if (kind == state::StashItemKind::image) return image_preview_data_url(platform::path_to_utf8(staged));
  if (kind == state::StashItemKind::file) return document_preview(staged);
  if (kind != state::StashItemKind::text) return std::nullopt;
  // Never waits on a FIFO or reads a device without end.
  const auto text = platform::read_regular_file(staged);
  // Unlike document text, this is neither trimmed nor stripped, so a file of spaces still has a
  // preview.
  if (!text || text->empty() || !util::is_valid_utf8(*text)) return std::nullopt;
  return std::string(util::utf8_prefix(*text, preview_chars));
}

}  // namespace quorvantel::modules::stash
