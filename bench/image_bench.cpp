// Converting a 24-megapixel JPEG photo (longer side to 1920) to lossless WebP, JPEG 80 and
// PNG, against vips and ImageMagick doing the same work in the same run; and the size
// estimate of that photo. Prints each of our times as a ratio to theirs at the end, with the
// sizes of the three outputs (the tools write lossless WebP at their default effort).

#include <benchmark/benchmark.h>

#include "ratio_reporter.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "modules/augment/convert/image/convert.hpp"
#include "modules/augment/convert/image/resample.hpp"
#include "platform/folders.hpp"
#include "platform/fs.hpp"
#include "util/uuid.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvantel;
namespace img = modules::augment::convert::image;
using state::ImageFormat;

struct Photo {
  fs::path dir = platform::temp_dir() / ("qv-bench-" + util::new_uuid_v4());
  std::string path = (dir / "photo.jpg").string();
  Photo() {
    (void)platform::create_dirs(dir);
    // Noisy fractal texture, enlarged: compresses like a camera photo, not like a gradient.
    const std::string make = "convert -seed 1 -size 1500x1000 plasma:fractal -attenuate 0.3 +noise Gaussian "
                             "-resize 6000x4000! -quality 90 '" + path + "'";
    if (std::system(make.c_str()) != 0) std::fprintf(stderr, "could not make the photo with ImageMagick\n");
  }
  ~Photo() { (void)platform::remove_all(dir); }
};

const Photo& photo() {
  static const Photo p;
  return p;
}

void run_tool(benchmark::State& state, const std::string& command) {
  for (auto _ : state) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      break;
    }
  }
}

// The size of our last output per format, printed beside the tools' own outputs.
std::map<std::string, std::uint64_t> our_sizes;

void ours(benchmark::State& state, ImageFormat format, std::uint8_t quality) {
  const fs::path out = photo().dir / "ours";
  state::StashItem item;
  for (auto _ : state) {
    // The folder a job makes for its output.
    (void)platform::create_dirs(out);
    auto r = img::convert_image(item, photo().path, format, quality, 1920, out);
    if (!r) {
      state.SkipWithError(r.error().text().c_str());
      break;
    }
    our_sizes[std::string(img::extension_for(format))] = r->sizeBytes;
    state.PauseTiming();
    (void)platform::remove_all(out);
    state.ResumeTiming();
  }
}

std::string vips(const std::string& target) {
  return "vips thumbnail '" + photo().path + "' '" + (photo().dir / target).string() + "' 1920 --size down";
}

std::string magick(const std::string& options, const std::string& target) {
  return "convert '" + photo().path + "' -filter Lanczos -resize '1920x1920>' " + options + " '" +
         (photo().dir / target).string() + "'";
}

void BM_ours_webp(benchmark::State& s) { ours(s, ImageFormat::webp, 85); }
void BM_vips_webp(benchmark::State& s) { run_tool(s, vips("v.webp[lossless,Q=75,effort=4,strip]")); }
void BM_magick_webp(benchmark::State& s) {
  run_tool(s, magick("-define webp:lossless=true -define webp:method=4 -quality 75 -strip", "m.webp"));
}
void BM_ours_jpeg(benchmark::State& s) { ours(s, ImageFormat::jpeg, 80); }
void BM_vips_jpeg(benchmark::State& s) { run_tool(s, vips("v.jpg[Q=80,strip]")); }
void BM_magick_jpeg(benchmark::State& s) { run_tool(s, magick("-quality 80 -strip", "m.jpg")); }
void BM_ours_png(benchmark::State& s) { ours(s, ImageFormat::png, 80); }
void BM_vips_png(benchmark::State& s) { run_tool(s, vips("v.png[compression=6,strip]")); }
void BM_magick_png(benchmark::State& s) { run_tool(s, magick("-quality 75 -strip", "m.png")); }

void BM_ours_estimate(benchmark::State& state) {
  for (auto _ : state) {
    auto r = img::estimate_image_conversion(photo().path, 1920, 0, ImageFormat::webp, 85);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}

// The stages of one conversion on their own, to see where the time goes.
img::Decoded decode_for(img::Size want) {
  img::DecodeOptions options;
  options.min_size = [want](img::Size) { return want; };
  auto d = img::decode_file(photo().path, options);
  if (!d) std::fprintf(stderr, "decode failed: %s\n", d.error().c_str());
  return d ? std::move(*d) : img::Decoded{};
}

const img::Image& resized() {
  static const img::Image image = *img::resize_lanczos3(decode_for({1920, 1280}).image, 1920, 1280);
  return image;
}

void BM_stage_decode_half(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(decode_for({1920, 1280}));
}
void BM_stage_decode_eighth(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(decode_for({384, 256}));
}
void BM_stage_resize(benchmark::State& state) {
  const img::Image half = decode_for({1920, 1280}).image;
  for (auto _ : state) benchmark::DoNotOptimize(img::resize_lanczos3(half, 1920, 1280));
}
void BM_stage_encode(benchmark::State& state, ImageFormat format, const img::Image& image) {
  for (auto _ : state) benchmark::DoNotOptimize(img::encode_image(image, format, 80));
}
void BM_stage_encode_webp(benchmark::State& s) { BM_stage_encode(s, ImageFormat::webp, resized()); }
void BM_stage_encode_jpeg(benchmark::State& s) { BM_stage_encode(s, ImageFormat::jpeg, resized()); }
void BM_stage_encode_png(benchmark::State& s) { BM_stage_encode(s, ImageFormat::png, resized()); }
void BM_stage_encode_sample_webp(benchmark::State& s) {
  static const img::Image sample = *img::sample_thumbnail(resized(), 384, 256);
  BM_stage_encode(s, ImageFormat::webp, sample);
}
void BM_stage_preview(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(img::thumbnail_data_url(resized()));
}

#define QV_WALL(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0)
QV_WALL(BM_ours_webp);
QV_WALL(BM_vips_webp);
QV_WALL(BM_magick_webp);
QV_WALL(BM_ours_jpeg);
QV_WALL(BM_vips_jpeg);
QV_WALL(BM_magick_jpeg);
QV_WALL(BM_ours_png);
QV_WALL(BM_vips_png);
QV_WALL(BM_magick_png);
QV_WALL(BM_ours_estimate);
#define QV_STAGE(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()
QV_STAGE(BM_stage_decode_half);
QV_STAGE(BM_stage_decode_eighth);
QV_STAGE(BM_stage_resize);
QV_STAGE(BM_stage_encode_webp);
QV_STAGE(BM_stage_encode_jpeg);
QV_STAGE(BM_stage_encode_png);
QV_STAGE(BM_stage_encode_sample_webp);
QV_STAGE(BM_stage_preview);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  (void)photo();
  quorvantel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto find = [&](const std::string& prefix) {
    for (const auto& [name, t] : reporter.ms) {
      if (name.starts_with(prefix)) return t;
    }
    return 0.0;
  };
  auto tool_size = [](const std::string& name) {
    std::error_code ec;
    const auto n = fs::file_size(photo().dir / name, ec);
    return ec ? std::uintmax_t{0} : n;
  };
  std::printf("\n%-6s %10s %10s %10s %12s %12s %10s %10s %10s\n", "format", "ours ms", "vips ms", "magick ms",
              "ours/vips", "ours/magick", "ours B", "vips B", "magick B");
  for (const auto& [f, ext] : {std::pair{"webp", "webp"}, {"jpeg", "jpg"}, {"png", "png"}}) {
    const double o = find(std::string("BM_ours_") + f), v = find(std::string("BM_vips_") + f),
                 m = find(std::string("BM_magick_") + f);
    std::printf("%-6s %10.1f %10.1f %10.1f %11.2fx %11.2fx %10ju %10ju %10ju\n", f, o, v, m, v > 0 ? o / v : 0,
                m > 0 ? o / m : 0, static_cast<std::uintmax_t>(our_sizes[ext]), tool_size(std::string("v.") + ext),
                tool_size(std::string("m.") + ext));
  }
  std::printf("estimate: %.1f ms\n", find("BM_ours_estimate"));
  benchmark::Shutdown();
  return 0;
}
