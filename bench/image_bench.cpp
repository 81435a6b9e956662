// Converting a 24-megapixel JPEG photo (longer side to 1920) to lossless WebP, JPEG 80 and
// PNG, against vips and ImageMagick doing the same work in the same run; and the size
// estimate of that photo. Prints each of our times as a ratio to theirs at the end, with the
// sizes of the three outputs (the tools write lossless WebP at their default effort).
// The size estimate of a camera-like 4000 x 3000 JPEG is timed both ways, from the item's
// staged thumbnail and by decoding the photo, against its 50 ms budget, and its accuracy is
// printed as predicted over written size for each target format.

#include <benchmark/benchmark.h>

#include "load_average.hpp"
#include "ratio_reporter.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "modules/augment/convert/image/convert.hpp"
#include "modules/augment/convert/image/resample.hpp"
#include "modules/stash/preview/preview_image.hpp"
#include "platform/folders.hpp"
#include "platform/fs.hpp"
#include "util/uuid.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvantel;
namespace img = modules::augment::convert::image;
using state::ImageFormat;

// Owns a fresh temporary folder holding the source photo; the tools write their outputs there too.
// Destruction removes the whole folder, so anything that reads those outputs has to run while this
// object lives.
struct Photo {
  fs::path dir = platform::temp_dir() / ("qv-bench-" + util::new_uuid_v4());
  // Built from dir, so dir has to stay declared above it: members initialise in declaration order.
  std::string path = (dir / "photo.jpg").string();
  Photo() {
    (void)platform::create_dirs(dir);
    // Noisy fractal texture, enlarged: compresses like a camera photo, not like a gradient.
    const std::string make = "convert -seed 1 -size 1500x1000 plasma:fractal -attenuate 0.3 +noise Gaussian "
                             "-resize 6000x4000! -quality 90 '" + path + "'";
    // A failure is only reported here; the object still exists, with a path that may name no file.
    if (std::system(make.c_str()) != 0) std::fprintf(stderr, "could not make the photo with ImageMagick\n");
  }
  ~Photo() { (void)platform::remove_all(dir); }
};

const Photo& photo() {
  // Made on the first call and kept until the program exits, so the tools' output files are still
  // on disk when main reads their sizes after the runs.
  static const Photo p;
  return p;
}

// Times a whole shell command, so the start of the shell and of the tool count as well as the
// conversion. Each iteration repeats the same command with the same target, and the last output
// stays behind for main to measure.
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

// Times convert_image on the shared photo in this process, with the longer side limited to 1920.
// Creating the output folder is inside the timing; removing it is not.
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
    // Overwritten on each iteration, so the last size remains. main looks sizes up under "webp",
    // "jpg" and "png", and a key that differs from those would show there as 0 bytes.
    our_sizes[std::string(img::extension_for(format))] = r->sizeBytes;
    // Clearing the folder is our own housekeeping, so the clock stops for it. The next iteration
    // then starts without the previous output in its way.
    state.PauseTiming();
    (void)platform::remove_all(out);
    state.ResumeTiming();
  }
}

// The target may carry save options in brackets, as in v.webp[lossless]; vips takes them off and
// writes v.webp, the name main measures. The single quotes keep the shell from treating the
// brackets as a pattern.
std::string vips(const std::string& target) {
  return "vips thumbnail '" + photo().path + "' '" + (photo().dir / target).string() + "' 1920 --size down";
}

// The ">" in the geometry means shrink only, like "--size down" for vips. It has to stay inside
// the quotes, or the shell would take it as a redirection.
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

// What a camera makes: smooth light across the frame, soft shapes, fine texture and sensor
// noise, stored as JPEG 90; with the thumbnail staging gives it.
struct CameraPhoto {
  fs::path dir = platform::temp_dir() / ("qv-bench-" + util::new_uuid_v4());
  std::string path = (dir / "camera.jpg").string();
  std::string preview;
  CameraPhoto() {
    (void)platform::create_dirs(dir);
    // The photo is computed pixel by pixel as RGBA, then encoded and written, and only then
    // staged. 4000 x 3000 pixels at four bytes each take 48,000,000 bytes.
    img::Image image;
    image.width = 4000;
    image.height = 3000;
    image.rgba.resize(image.pixel_count() * 4);
    // The fixed seed repeats the same picture from run to run with the same standard library. Grid
    // and noise draw from this one generator, so changing the order or number of draws changes the
    // picture and its file size.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 4.0f);
    std::uniform_real_distribution<float> texture(-10.0f, 10.0f);
    // A coarse grid of random values, bilinearly spread: the texture of foliage or fabric.
    constexpr std::uint32_t kCell = 12;
    // The two extra points cover the partial last cell and the right or lower neighbour that
    // interpolation reads. For width 4000, gw is 333 + 2 = 335; the last column, x = 3999, falls
    // in cell 333 and reads points 333 and 334, the last valid index.
    const std::uint32_t gw = image.width / kCell + 2, gh = image.height / kCell + 2;
    std::vector<float> grid(std::size_t{gw} * gh);
    for (float& v : grid) v = texture(random);
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) {
        const float fx = static_cast<float>(x) / kCell, fy = static_cast<float>(y) / kCell;
        const auto cx = static_cast<std::uint32_t>(fx), cy = static_cast<std::uint32_t>(fy);
        // Position inside the cell, from 0 up to but not including 1, used as the weight of the
        // right and lower neighbours.
        const float ax = fx - cx, ay = fy - cy;
        const auto at = [&](std::uint32_t i, std::uint32_t j) { return grid[std::size_t{j} * gw + i]; };
        // Blends along x on the upper and lower grid rows, then between them along y. At x = 18, y
        // = 12 the weights are ax = 0.5 and ay = 0, which gives the mean of points (1, 1) and (2,
        // 1).
        const float tex = (at(cx, cy) * (1 - ax) + at(cx + 1, cy) * ax) * (1 - ay) +
                          (at(cx, cy + 1) * (1 - ax) + at(cx + 1, cy + 1) * ax) * ay;
        // Brightness rises from 60 in the top row to almost 180 in the bottom one.
        const float light = 60.0f + 120.0f * static_cast<float>(y) / image.height;
        // Slow waves of up to 40 either way, plus a rectangle at the upper right that is 35
        // brighter and gives the picture two hard edges.
        const float shape = 40.0f * std::sin(x * 0.004f) * std::cos(y * 0.006f) + (x > 2600 && y < 1400 ? 35.0f : 0.0f);
        std::uint8_t* p = image.rgba.data() + (std::size_t{y} * image.width + x) * 4;
        const float channel_tint[3] = {1.1f, 1.0f, 0.8f};
        for (int c = 0; c < 3; ++c) {
          // The texture is shared by the three channels, while noise is drawn afresh for each, so
          // the grain varies in colour as well as brightness.
          const float v = (light + shape) * channel_tint[c] + tex + noise(random);
          // The sum can leave the byte range: where light + shape is 20, blue starts at 16, and
          // texture of -10 with noise of -8 makes it -2. Converting such a float to a byte without
          // the clamp would be undefined.
          p[c] = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
        }
        p[3] = 255;
      }
    }
    auto jpeg = img::encode_jpeg(image, 90);
    if (!jpeg || !platform::write_file(path, {reinterpret_cast<const char*>(jpeg->data()), jpeg->size()})) std::fprintf(stderr, "could not write the camera photo\n");
    // Reads the file back from path, so it has to follow the write. A failure leaves preview
    // empty.
    preview = modules::stash::image_preview_data_url(path).value_or("");
    if (preview.empty()) std::fprintf(stderr, "staging made no thumbnail of the camera photo\n");
  }
  ~CameraPhoto() { (void)platform::remove_all(dir); }
};

const CameraPhoto& camera() {
  static const CameraPhoto p;
  return p;
}

constexpr double kEstimateBudgetMs = 50.0;

// Estimates at full size, with no limit on the longer side. print_estimate_accuracy therefore
// shows these timings only in its rows without a maximum.
void estimate_camera(benchmark::State& state, ImageFormat format, bool from_thumbnail) {
  // The view borrows the string inside the static photo, which outlives the loop. An empty
  // optional selects the estimate without a thumbnail.
  const std::optional<std::string_view> preview =
      from_thumbnail ? std::optional<std::string_view>(camera().preview) : std::nullopt;
  for (auto _ : state) {
    auto r = img::estimate_image_conversion(camera().path, std::nullopt, 0, format, 85, preview);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}
// The reports look these runs up by name, joining "BM_estimate_thumbnail_" or
// "BM_estimate_decoding_" with jpeg, png or webp; renaming one turns its time into 0.
void BM_estimate_thumbnail_jpeg(benchmark::State& s) { estimate_camera(s, ImageFormat::jpeg, true); }
void BM_estimate_thumbnail_png(benchmark::State& s) { estimate_camera(s, ImageFormat::png, true); }
void BM_estimate_thumbnail_webp(benchmark::State& s) { estimate_camera(s, ImageFormat::webp, true); }
void BM_estimate_decoding_jpeg(benchmark::State& s) { estimate_camera(s, ImageFormat::jpeg, false); }
void BM_estimate_decoding_png(benchmark::State& s) { estimate_camera(s, ImageFormat::png, false); }
void BM_estimate_decoding_webp(benchmark::State& s) { estimate_camera(s, ImageFormat::webp, false); }

// Predicted over written size, both ways, for each target at full size and at 1920.
void print_estimate_accuracy(const bench::RatioReporter& reporter) {
  std::printf("\nestimate of a 4000x3000 camera JPEG (budget %.0f ms, load average %s)\n", kEstimateBudgetMs,
              bench::load_average().c_str());
  std::printf("%-6s %6s %12s %12s %12s %10s %10s %11s %11s\n", "format", "max", "written B", "thumb B", "decode B",
              "thumb/wr", "decode/wr", "thumb ms", "decode ms");
  const fs::path out = camera().dir / "written";
  for (const auto& [name, format] :
       {std::pair{"jpeg", ImageFormat::jpeg}, {"png", ImageFormat::png}, {"webp", ImageFormat::webp}}) {
    for (const std::optional<std::uint32_t> max : {std::optional<std::uint32_t>{}, std::optional<std::uint32_t>{1920}}) {
      (void)platform::create_dirs(out);
      state::StashItem item;
      const auto written = img::convert_image(item, camera().path, format, 85, max, out);
      (void)platform::remove_all(out);
      const auto thumb = img::estimate_image_conversion(camera().path, max, 0, format, 85, camera().preview);
      const auto decode = img::estimate_image_conversion(camera().path, max, 0, format, 85);
      // One failure costs only this row; the remaining formats and sizes are still tried.
      if (!written || !thumb || !decode) {
        std::printf("%-6s: conversion or estimate failed\n", name);
        continue;
      }
      const auto w = static_cast<double>(written->sizeBytes);
      // A ratio of 1.10 means the estimate was 10% too high, for example 1,100,000 bytes predicted
      // against 1,000,000 written. The casts give %ju the exact type it needs, and the strings
      // made inside the call live until printf returns.
      std::printf("%-6s %6s %12ju %12ju %12ju %10.2f %10.2f %11s %11s\n", name,
                  max ? std::to_string(*max).c_str() : "none", static_cast<std::uintmax_t>(written->sizeBytes),
                  static_cast<std::uintmax_t>(thumb->bytes), static_cast<std::uintmax_t>(decode->bytes),
                  w > 0 ? thumb->bytes / w : 0, w > 0 ? decode->bytes / w : 0,
                  max ? "" : std::to_string(reporter.find(std::string("BM_estimate_thumbnail_") + name)).c_str(),
                  max ? "" : std::to_string(reporter.find(std::string("BM_estimate_decoding_") + name)).c_str());
    }
  }
}

// The stages of one conversion on their own, to see where the time goes.
img::Decoded decode_for(img::Size want) {
  img::DecodeOptions options;
  // Ignores the source size passed in and asks for the same minimum each time. Half of 6000 x 4000
  // still covers 1920 x 1280, where a quarter, 1500 x 1000, would not; an eighth, 750 x 500,
  // covers 384 x 256.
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
  // Decoded ahead of the loop, so only the resize is timed.
  const img::Image half = decode_for({1920, 1280}).image;
  for (auto _ : state) benchmark::DoNotOptimize(img::resize_lanczos3(half, 1920, 1280));
}
// Shared body of the encode stages and not registered itself. Callers pass the image ready-made,
// so decoding and resizing happen before its loop starts.
void BM_stage_encode(benchmark::State& state, ImageFormat format, const img::Image& image) {
  for (auto _ : state) benchmark::DoNotOptimize(img::encode_image(image, format, 80));
}
void BM_stage_encode_webp(benchmark::State& s) { BM_stage_encode(s, ImageFormat::webp, resized()); }
void BM_stage_encode_jpeg(benchmark::State& s) { BM_stage_encode(s, ImageFormat::jpeg, resized()); }
void BM_stage_encode_png(benchmark::State& s) { BM_stage_encode(s, ImageFormat::png, resized()); }
void BM_stage_encode_sample_webp(benchmark::State& s) {
  // Static because the library may call a benchmark function several times while it settles on an
  // iteration count; the sample is made once.
  static const img::Image sample = *img::sample_thumbnail(resized(), 384, 256);
  BM_stage_encode(s, ImageFormat::webp, sample);
}
void BM_stage_preview(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(img::thumbnail_data_url(resized()));
}

// Wall time is essential here: the tools work in child processes, whose CPU time this process's
// own counter would miss. The millisecond unit is also what the reporter stores, so the tables in
// main and print_estimate_accuracy depend on it.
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
#define QV_ESTIMATE(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)
QV_ESTIMATE(BM_estimate_thumbnail_jpeg);
QV_ESTIMATE(BM_estimate_thumbnail_png);
QV_ESTIMATE(BM_estimate_thumbnail_webp);
QV_ESTIMATE(BM_estimate_decoding_jpeg);
QV_ESTIMATE(BM_estimate_decoding_png);
QV_ESTIMATE(BM_estimate_decoding_webp);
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

// Makes the photo before any benchmark runs, keeping ImageMagick's work on it out of the timings.
// The tables come after the runs because they need the recorded times, our_sizes and the files the
// tools left.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  (void)photo();
  quorvantel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Matches by prefix because the library appends settings such as the minimum time to the
  // registered name. A benchmark left out by a filter gives 0.
  auto find = [&](const std::string& prefix) {
    for (const auto& [name, t] : reporter.ms) {
      if (name.starts_with(prefix)) return t;
    }
    return 0.0;
  };
  // The error code overload keeps a missing output from throwing; it is shown as 0 bytes.
  auto tool_size = [](const std::string& name) {
    std::error_code ec;
    const auto n = fs::file_size(photo().dir / name, ec);
    return ec ? std::uintmax_t{0} : n;
  };
  std::printf("\n%-6s %10s %10s %10s %12s %12s %10s %10s %10s\n", "format", "ours ms", "vips ms", "magick ms",
              "ours/vips", "ours/magick", "ours B", "vips B", "magick B");
  // The first name completes the benchmark names, the second is the file extension; they differ
  // only for JPEG.
  for (const auto& [f, ext] : {std::pair{"webp", "webp"}, {"jpeg", "jpg"}, {"png", "png"}}) {
    const double o = find(std::string("BM_ours_") + f), v = find(std::string("BM_vips_") + f),
                 m = find(std::string("BM_magick_") + f);
    // Below 1 we are faster: 100 ms against 200 ms prints 0.50x. A tool without a time prints 0
    // instead of dividing by zero.
    std::printf("%-6s %10.1f %10.1f %10.1f %11.2fx %11.2fx %10ju %10ju %10ju\n", f, o, v, m, v > 0 ? o / v : 0,
                m > 0 ? o / m : 0, static_cast<std::uintmax_t>(our_sizes[ext]), tool_size(std::string("v.") + ext),
                tool_size(std::string("m.") + ext));
  }
  std::printf("estimate: %.1f ms\n", find("BM_ours_estimate"));
  // Skipped when no estimate benchmark ran, since the accuracy table does its own conversions and
  // would have to build the camera photo first.
  if (reporter.find("BM_estimate_") > 0) print_estimate_accuracy(reporter);
  benchmark::Shutdown();
  return 0;
}
