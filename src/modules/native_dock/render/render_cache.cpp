#include "modules/native_dock/render/render_cache.hpp"

namespace quorvantel::modules::native_dock::render {

std::optional<Pixmap> RenderCache::take_canvas(std::uint32_t width, std::uint32_t height) {
  std::lock_guard lock(mutex);
  for (auto it = spare_canvases.begin(); it != spare_canvases.end(); ++it) {
    if (it->width() != width || it->height() != height) continue;
    Pixmap canvas = std::move(*it);
    spare_canvases.erase(it);
    canvas.clear();
    return canvas;
  }
  spare_canvases.clear();
  auto canvas = Pixmap::create(width, height);
  if (canvas) ++canvas_allocations;
  return canvas;
}

void RenderCache::give_back(Pixmap canvas) {
  std::lock_guard lock(mutex);
  if (spare_canvases.size() < kMaxSpareCanvases) spare_canvases.push_back(std::move(canvas));
}

}  // namespace quorvantel::modules::native_dock::render
