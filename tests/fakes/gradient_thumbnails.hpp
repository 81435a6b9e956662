#pragma once
// A picture source for dock tests: one 256 x 256 gradient for every image (red grows to the
// right, green downwards, blue to the left), given at once, as a warm cache would.

#include <memory>
#include <optional>
#include <string_view>

#include "modules/native_dock/render/thumbnail_source.hpp"

namespace quorvantel::fakes {

class GradientThumbnails final : public modules::native_dock::render::ThumbnailSource {
 public:
  using PixmapRef = modules::native_dock::render::PixmapRef;

  GradientThumbnails() {
    auto p = *modules::native_dock::render::Pixmap::create(256, 256);
    auto bytes = p.bytes();
    for (std::size_t y = 0; y < 256; ++y)
      for (std::size_t x = 0; x < 256; ++x) {
        auto* px = &bytes[(y * 256 + x) * 4];  // B, G, R, A
        px[0] = static_cast<std::uint8_t>(255 - x);
        px[1] = static_cast<std::uint8_t>(y);
        px[2] = static_cast<std::uint8_t>(x);
        px[3] = 255;
      }
    p.mark_dirty();
    picture_ = std::make_shared<const modules::native_dock::render::Pixmap>(std::move(p));
  }
  // Only image data URLs have a picture.
  std::optional<PixmapRef> from_data_url(std::string_view, std::string_view preview) override {
    if (preview.starts_with("data:image/")) return picture_;
    return std::nullopt;
  }
  std::optional<PixmapRef> request_highres(std::string_view, std::string_view) override { return picture_; }
  std::optional<PixmapRef> request_native_preview(std::string_view, std::string_view) override {
    return std::nullopt;
  }

 private:
  PixmapRef picture_;
};

}  // namespace quorvantel::fakes
