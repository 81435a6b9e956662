// One dock frame through the presenter and the test window port: 20 image tiles whose
// 256 x 256 pictures are cached, light palette, DejaVu Sans, the copy of the canvas into the
// window included. The budget is 2 ms a frame (the frame timer ticks every 33 ms).
//   BM_DockFrame20Tiles: the pointer moves 7 px a frame across the row (the magnification is
//     recomputed every frame) while one item keeps appearing.
//   BM_DockFrameStill: the pointer rests (cached sizes, no exponentials).
// Both report the canvases made per frame once running (0 expected).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "fakes/gradient_thumbnails.hpp"
#include "modules/augment/convert/image/encode.hpp"
#include "modules/native_dock/thumbnails/thumbnail_cache.hpp"
#include "util/base64.hpp"
#include "support/dock_scene.hpp"

namespace {

using namespace quorvantel;
using testing::DockScene;

std::vector<state::StashItem> images(std::size_t n) {
  std::vector<state::StashItem> items;
  for (std::size_t i = 0; i < n; ++i) {
    auto item = testing::stash_item("img" + std::to_string(i), "photo" + std::to_string(i) + ".png",
                                    state::StashItemKind::image);
    item.preview = "data:image/png;base64,AAAA";
    items.push_back(std::move(item));
  }
  return items;
}

struct BenchScene {
  DockScene scene{testing::scene_preferences(false)};
  BenchScene() {
    scene.state.thumbnails = std::make_shared<fakes::GradientThumbnails>();
    scene.set_items(images(19));
    scene.show();
    scene.settle();
    auto all = images(20);  // the twentieth arrives
    scene.set_items(all);
    scene.frame();
  }
  // Holds the newest item part-way through its appearance.
  void keep_appearing() {
    auto& m = scene.state.animation.item_motion.at("img19");
    m.appear = 0.4f;
    m.size = 30;
  }
  void frame() {
    scene.port.advance(std::chrono::milliseconds(33));
    scene.state.frame_counter++;
    modules::native_dock::present_dock_frame(scene.port, scene.state);
  }
};

void report_allocations(benchmark::State& state, const BenchScene& b, std::uint64_t before) {
  state.counters["canvas_allocs_per_frame"] = benchmark::Counter(
      static_cast<double>(b.scene.state.render_cache->canvas_allocations - before) /
      static_cast<double>(std::max<std::int64_t>(state.iterations(), 1)));
}

void BM_DockFrame20Tiles(benchmark::State& state) {
  BenchScene b;
  float x = 40;
  b.keep_appearing();
  for (int i = 0; i < 5; ++i) b.frame();  // canvases of the running size
  const auto before = b.scene.state.render_cache->canvas_allocations;
  for (auto _ : state) {
    x += 7;
    if (x > 1300) x = 40;
    b.scene.point_at(x, 100);
    b.keep_appearing();
    b.frame();
  }
  report_allocations(state, b, before);
}
BENCHMARK(BM_DockFrame20Tiles)->Unit(benchmark::kMicrosecond);

void BM_DockFrameStill(benchmark::State& state) {
  BenchScene b;
  b.scene.point_at(400, 100);
  b.scene.settle();
  for (int i = 0; i < 5; ++i) b.frame();
  const auto before = b.scene.state.render_cache->canvas_allocations;
  for (auto _ : state) b.frame();
  report_allocations(state, b, before);
}
BENCHMARK(BM_DockFrameStill)->Unit(benchmark::kMicrosecond);

// A stash item's preview as the stash makes it: a 256 x 256 PNG in a data URL.
std::string preview_url() {
  namespace img = quorvantel::modules::augment::convert::image;
  img::Image image;
  image.width = image.height = 256;
  image.rgba.resize(256 * 256 * 4);
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    const std::size_t p = i / 4;
    image.rgba[i] = static_cast<std::uint8_t>(p % 256);
    image.rgba[i + 1] = static_cast<std::uint8_t>(p / 256);
    image.rgba[i + 2] = static_cast<std::uint8_t>((p * 7) % 251);
    image.rgba[i + 3] = 255;
  }
  const auto png = img::encode_png(image);
  return "data:image/png;base64," + quorvantel::util::base64_encode(*png);
}

// A miss on the dock thread: decode, fit and premultiply. Goal: at most 3 ms.
void BM_DataUrlThumbnail(benchmark::State& state) {
  namespace th = quorvantel::modules::native_dock::thumbnails;
  const std::string url = preview_url();
  for (auto _ : state) benchmark::DoNotOptimize(th::decode_data_url(url));
}
BENCHMARK(BM_DataUrlThumbnail)->Unit(benchmark::kMicrosecond);

// What every later frame pays for the same preview: the URL's key and a lookup.
void BM_DataUrlThumbnailHit(benchmark::State& state) {
  namespace th = quorvantel::modules::native_dock::thumbnails;
  const std::string url = preview_url();
  auto cache = th::ThumbnailCache::create();
  (void)cache->from_data_url("id", url);
  for (auto _ : state) benchmark::DoNotOptimize(cache->from_data_url("id", url));
}
BENCHMARK(BM_DataUrlThumbnailHit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
