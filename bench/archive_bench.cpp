// Compressing a folder of mixed files and extracting it again, against `zip -6 -r` and
// `unzip` on the same data in the same run. QV_BENCH_BYTES sets the folder's size
// (default 64 MiB; the goal is measured at 1 GiB): each of ours should take at most 1.1x.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

#include "modules/augment/archive/archive.hpp"
#include "modules/augment/staging/testing.hpp"
#include "platform/names.hpp"
#include "support/linux/zip_referees.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quorvantel;
namespace archive = modules::augment::archive;

std::uint64_t bench_bytes() {
  const char* v = std::getenv("QV_BENCH_BYTES");
  return v != nullptr ? std::strtoull(v, nullptr, 10) : (64u << 20);
}

// Text-like, repetitive and random files of 1 KiB to 8 MiB in nested folders.
struct Corpus {
  testing::TempDir dir;
  std::filesystem::path tree = dir / "tree";
  std::filesystem::path cli_zip = dir / "cli.zip";
  std::filesystem::path ours_zip;

  Corpus() {
    modules::augment::staging::testing::override_staging_root(dir / "root");
    std::mt19937_64 gen(42);
    std::uint64_t total = 0;
    for (int i = 0; total < bench_bytes(); ++i) {
      const std::uint64_t size = std::uint64_t{1024} << (gen() % 14);
      std::string data(size, '\0');
      switch (i % 3) {
        case 0:
          for (auto& c : data) c = static_cast<char>("the quick brown fox jumps over lazy dogs\n"[gen() % 41]);
          break;
        case 1:
          for (std::size_t k = 0; k < size; ++k) data[k] = static_cast<char>((k / 512) & 0xFF);
          break;
        default:
          for (auto& c : data) c = static_cast<char>(gen());
      }
      testing::write(tree / ("d" + std::to_string(i % 16)) / ("s" + std::to_string(i % 5)) / ("f" + std::to_string(i) + ".bin"), data);
      total += size;
    }
    std::system(("cd " + testing::shell_quote(tree) + " && zip -6 -r -q " + testing::shell_quote(cli_zip) + " .").c_str());
    state::StashItem item;
    item.stagedPath = platform::path_to_utf8(tree);
    ours_zip = platform::path_from_utf8(*archive::compress_item(item)->stagedPath);
  }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

void BM_CompressOurs(benchmark::State& state) {
  state::StashItem item;
  item.stagedPath = platform::path_to_utf8(corpus().tree);
  for (auto _ : state) {
    auto out = archive::compress_item(item);
    if (!out) state.SkipWithError(out.error().to_text().c_str());
    (void)platform::remove_all(platform::path_from_utf8(*out->stagedPath).parent_path());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench_bytes()));
}

void BM_CompressZipCli(benchmark::State& state) {
  const auto out = corpus().dir / "again.zip";
  for (auto _ : state) {
    std::system(("cd " + testing::shell_quote(corpus().tree) + " && zip -6 -r -q " + testing::shell_quote(out) + " .").c_str());
    (void)platform::remove_entry(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench_bytes()));
}

void BM_ExtractOurs(benchmark::State& state) {
  state::StashItem item;
  item.stagedPath = platform::path_to_utf8(corpus().ours_zip);
  for (auto _ : state) {
    auto out = archive::extract_archive(item);
    if (!out) state.SkipWithError(out.error().to_text().c_str());
    (void)platform::remove_all(platform::path_from_utf8(*out->stagedPath).parent_path());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench_bytes()));
}

void BM_ExtractUnzipCli(benchmark::State& state) {
  const auto out = corpus().dir / "unzipped";
  for (auto _ : state) {
    std::system(("unzip -qq -o " + testing::shell_quote(corpus().ours_zip) + " -d " + testing::shell_quote(out)).c_str());
    (void)platform::remove_all(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench_bytes()));
}

BENCHMARK(BM_CompressOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompressZipCli)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractUnzipCli)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
