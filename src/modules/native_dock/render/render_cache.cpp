/*
 * Recycles canvases between frames and keeps a short history of shadow images for the colour in
 * use. A canvas that is taken leaves the spare list until it is given back, so a later take cannot
 * hand out the same one. Taking and giving back lock the mutex themselves, while selecting a
 * shadow relies on the caller already holding it.
 */
#include "modules/native_dock/render/render_cache.hpp"

#include <algorithm>

namespace quorvantel::modules::native_dock::render {
namespace {

// Room for the width to grow by a quarter before the memory is made again.
std::size_t store_size(std::uint32_t width, std::uint32_t height) {
  // 400 x 100 needs 160000 bytes and gets 200000, enough for 500 x 100. The cap keeps the extra
  // quarter from pushing an accepted size over the limit at which PixelStore::create refuses.
  const std::size_t bytes = std::size_t{width} * height * 4;
  return std::min<std::size_t>(bytes + bytes / 4, kMaxBytes);
}

std::size_t capacity_of(const Pixmap& p) {
  return p.store() ? p.store()->capacity() : std::size_t{p.width()} * p.height() * 4;
}

}  // namespace

std::optional<Pixmap> RenderCache::take_canvas(std::uint32_t width, std::uint32_t height) {
  std::lock_guard lock(mutex);
  auto exact = std::find_if(spare_canvases.begin(), spare_canvases.end(),
                            [&](const Pixmap& p) { return p.width() == width && p.height() == height; });
  if (exact != spare_canvases.end()) {
    Pixmap canvas = std::move(*exact);
    spare_canvases.erase(exact);
    canvas.clear();
    return canvas;
  }
  // The smallest spare whose memory holds the new size.
  const std::size_t need = std::size_t{width} * height * 4;
  auto fits = spare_canvases.end();
  for (auto it = spare_canvases.begin(); it != spare_canvases.end(); ++it) {
    // A spare without a store cannot be laid out anew, so it is reusable only at its exact size.
    if (it->store() && it->store()->capacity() >= need &&
        (fits == spare_canvases.end() || capacity_of(*it) < capacity_of(*fits)))
      fits = it;
  }
  if (fits != spare_canvases.end()) {
    // This reference keeps the memory alive when the erase destroys the pixmap that held it.
    std::shared_ptr<PixelStore> store = fits->store();
    spare_canvases.erase(fits);  // the old layout goes before the new one uses the memory
    if (auto canvas = Pixmap::create_in(std::move(store), width, height)) {
      canvas->clear();
      return canvas;
    }
  } else if (!spare_canvases.empty()) {
    // None fits: the smallest makes way.
    spare_canvases.erase(std::min_element(spare_canvases.begin(), spare_canvases.end(),
                                          [](const Pixmap& a, const Pixmap& b) { return capacity_of(a) < capacity_of(b); }));
  }
  std::optional<Pixmap> canvas;
  if (need <= kMaxBytes) canvas = Pixmap::create_in(PixelStore::create(store_size(width, height)), width, height);
  if (!canvas) return std::nullopt;
  canvas->clear();
  ++canvas_allocations;
  return canvas;
}

void RenderCache::give_back(Pixmap canvas) {
  std::lock_guard lock(mutex);
  if (spare_canvases.size() < kMaxSpareCanvases) spare_canvases.push_back(std::move(canvas));
}

bool RenderCache::select_shadow(std::uint32_t key, Color colour) {
  auto matches = [&](const BodyShadow& s) { return s.width_key == key && s.colour == colour; };
  if (body_shadow && matches(*body_shadow)) return true;
  auto older = std::find_if(older_shadows.begin(), older_shadows.end(), matches);
  std::optional<BodyShadow> found;
  if (older != older_shadows.end()) {
    // Taken out first, because the steps below may clear the list or drop its front.
    found = std::move(*older);
    older_shadows.erase(older);
  }
  if (body_shadow) {
    // Another colour makes the older images useless.
    if (body_shadow->colour != colour) older_shadows.clear();
    else older_shadows.push_back(std::move(*body_shadow));
    if (older_shadows.size() > kMaxOlderShadows) older_shadows.erase(older_shadows.begin());
  }
  // Needed on a miss too: a moved-from shadow keeps its key and colour and would wrongly match the
  // next call.
  body_shadow = std::move(found);
  return body_shadow.has_value();
}

}  // namespace quorvantel::modules::native_dock::render
