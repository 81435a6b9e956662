// The theme icon's start-up work (parse the logo, raster it at 512 x 512, decode a tray
// tile) against rsvg-convert rendering the same file at the same size. The budget for ours
// is 15 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/resource.h>
#endif

#include "modules/theme_icon/embedded.hpp"
#include "modules/theme_icon/svg_document.hpp"
#include "modules/theme_icon/svg_raster.hpp"
#include "modules/theme_icon/theme_icon.hpp"

namespace theme_icon = quorvantel::modules::theme_icon;

static void BM_ParseRasterAndDecode(benchmark::State& state) {
  for (auto _ : state) {
    auto icon = theme_icon::window_icon(theme_icon::logo_svg());
    auto tile = theme_icon::tray_image(true);
    benchmark::DoNotOptimize(icon);
    benchmark::DoNotOptimize(tile);
  }
}
BENCHMARK(BM_ParseRasterAndDecode)->Unit(benchmark::kMillisecond);

#if defined(__GLIBC__)
// As at start-up: the pixmaps land in pages the process never touched, whose first-touch
// faults the warm loop above hides once the allocator keeps its freed memory.
static long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

static void BM_ParseRasterAndDecodeCold(benchmark::State& state) {
  long faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);
    const long before = minor_faults();
    state.ResumeTiming();
    auto icon = theme_icon::window_icon(theme_icon::logo_svg());
    auto tile = theme_icon::tray_image(true);
    benchmark::DoNotOptimize(icon);
    benchmark::DoNotOptimize(tile);
    state.PauseTiming();
    faults += minor_faults() - before;
    state.ResumeTiming();
  }
  // Less noisy than the time on a loaded machine, and most of the time.
  state.counters["page_faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ParseRasterAndDecodeCold)->Unit(benchmark::kMillisecond);
#endif

static void BM_ParseOnly(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(theme_icon::parse_svg(theme_icon::logo_svg()));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMicrosecond);

static void BM_RasterOnly(benchmark::State& state) {
  const auto document = theme_icon::parse_svg(theme_icon::logo_svg());
  for (auto _ : state) benchmark::DoNotOptimize(theme_icon::rasterise(*document, 512));
}
BENCHMARK(BM_RasterOnly)->Unit(benchmark::kMillisecond);

static void BM_DecodeOnly(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(theme_icon::tray_image(true));
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMicrosecond);

// The process a user would run for the same picture (its start-up included).
static void BM_RsvgConvert512(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path();
  const auto logo = folder / "qv-theme-icon-bench-logo.svg";
  const auto out = folder / "qv-theme-icon-bench-logo.png";
  std::ofstream(logo, std::ios::binary) << theme_icon::logo_svg();
  const std::string command = "rsvg-convert -w 512 -h 512 '" + logo.string() + "' -o '" + out.string() + "'";
  if (std::system(command.c_str()) != 0) {
    state.SkipWithError("rsvg-convert is not installed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
  std::filesystem::remove(logo);
  std::filesystem::remove(out);
}
BENCHMARK(BM_RsvgConvert512)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
