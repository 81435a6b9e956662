#pragma once
// Where the dock's pictures come from. The dock's picture cache implements it; until that
// exists the dock uses NoThumbnails, and tests use a fake with fixture pictures.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "modules/native_dock/render/raster.hpp"

namespace quorvantel::modules::native_dock::render {

class ThumbnailSource {
 public:
  virtual ~ThumbnailSource() = default;
  // The item's own small picture, decoded from its data URL (cached by item id).
  virtual std::optional<PixmapRef> from_data_url(std::string_view id, std::string_view preview) = 0;
  // The larger picture of the staged file, when one is ready (its making starts in the background).
  virtual std::optional<PixmapRef> request_highres(std::string_view id, std::string_view staged_path) = 0;
  // The system's preview of the staged file, when one is ready.
  virtual std::optional<PixmapRef> request_native_preview(std::string_view id, std::string_view staged_path) = 0;
  // Lets go of the pictures of items no longer in the stash; once per frame.
  virtual void prune(std::span<const std::string> current_ids) { (void)current_ids; }
};

// A source without pictures.
class NoThumbnails final : public ThumbnailSource {
 public:
  std::optional<PixmapRef> from_data_url(std::string_view, std::string_view) override { return std::nullopt; }
  std::optional<PixmapRef> request_highres(std::string_view, std::string_view) override { return std::nullopt; }
  std::optional<PixmapRef> request_native_preview(std::string_view, std::string_view) override {
    return std::nullopt;
  }
};

}  // namespace quorvantel::modules::native_dock::render
