// Compressing folders and extracting them again, against `zip -6 -r` and `unzip` on the
// same data in the same run. QV_BENCH_BYTES sets each folder's size (default 64 MiB; the
// goal is measured at 1 GiB): each of ours should take at most 1.1x. The folders:
//   mixed   text-like, repetitive and random files of 1 KiB to 8 MiB in nested folders
//   small   many files of 512 bytes to 16 KiB (a quarter of the size)
//   large   four files of a quarter of the size each
//   single  one file of half the size, which only one thread can compress
// Run with --benchmark_repetitions=N: the "min" rows give the best of the runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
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

// Content of one kind: 0 text-like, 1 repetitive, 2 random.
std::string content(std::mt19937_64& gen, std::uint64_t size, int kind) {
  std::string data(size, '\0');
  switch (kind % 3) {
    case 0:
      for (auto& c : data) c = "the quick brown fox jumps over lazy dogs\n"[gen() % 41];
      break;
    case 1:
      for (std::size_t k = 0; k < size; ++k) data[k] = static_cast<char>((k / 512) & 0xFF);
      break;
    default:
      for (auto& c : data) c = static_cast<char>(gen());
  }
  return data;
}

struct Corpus {
  testing::TempDir dir;
  std::filesystem::path tree = dir / "tree";
  std::filesystem::path ours_zip;
  std::uint64_t bytes = 0;

  explicit Corpus(const std::string& kind) {
    std::mt19937_64 gen(42);
    auto add = [&](const std::filesystem::path& rel, std::uint64_t size, int content_kind) {
      testing::write(tree / rel, content(gen, size, content_kind));
      bytes += size;
    };
    const std::uint64_t goal = bench_bytes();
    if (kind == "mixed") {
      for (int i = 0; bytes < goal; ++i) {
        const std::string rel = "d" + std::to_string(i % 16) + "/s" + std::to_string(i % 5) + "/f" + std::to_string(i) + ".bin";
        add(rel, std::uint64_t{1024} << (gen() % 14), i);
      }
    } else if (kind == "small") {
      for (int i = 0; bytes < goal / 4; ++i) {
        const std::string rel = "d" + std::to_string(i % 64) + "/f" + std::to_string(i) + ".txt";
        add(rel, 512 + gen() % (16 * 1024), i % 5 == 4 ? 2 : 0);
      }
    } else if (kind == "large") {
      for (int i = 0; i < 4; ++i) add("f" + std::to_string(i) + ".bin", goal / 4, i);
    } else {
      add("one.bin", goal / 2, 0);
    }
    state::StashItem item;
    item.stagedPath = platform::path_to_utf8(tree);
    ours_zip = platform::path_from_utf8(*archive::compress_item(item)->stagedPath);
  }
};

Corpus& corpus(const std::string& kind) {
  static std::map<std::string, std::unique_ptr<Corpus>> made;
  static testing::TempDir root;
  static const bool staged = (modules::augment::staging::testing::override_staging_root(root / "staging"), true);
  (void)staged;
  auto& slot = made[kind];
  if (!slot) slot = std::make_unique<Corpus>(kind);
  return *slot;
}

void run(benchmark::State& state, const Corpus& c, const std::function<void()>& once) {
  for (auto _ : state) once();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}

void compress_ours(benchmark::State& state, const std::string& kind) {
  const Corpus& c = corpus(kind);
  state::StashItem item;
  item.stagedPath = platform::path_to_utf8(c.tree);
  run(state, c, [&] {
    auto out = archive::compress_item(item);
    if (!out) return state.SkipWithError(out.error().text().c_str());
    (void)platform::remove_all(platform::path_from_utf8(*out->stagedPath).parent_path());
  });
}

void compress_zip_cli(benchmark::State& state, const std::string& kind) {
  const Corpus& c = corpus(kind);
  const auto out = c.dir / "cli.zip";
  const std::string command = "cd " + testing::shell_quote(c.tree) + " && zip -6 -r -q " + testing::shell_quote(out) + " .";
  run(state, c, [&] {
    if (std::system(command.c_str()) != 0) state.SkipWithError("zip failed");
    (void)platform::remove_entry(out);
  });
}

void extract_ours(benchmark::State& state, const std::string& kind) {
  const Corpus& c = corpus(kind);
  state::StashItem item;
  item.stagedPath = platform::path_to_utf8(c.ours_zip);
  run(state, c, [&] {
    auto out = archive::extract_archive(item);
    if (!out) return state.SkipWithError(out.error().text().c_str());
    (void)platform::remove_all(platform::path_from_utf8(*out->stagedPath).parent_path());
  });
}

void extract_unzip_cli(benchmark::State& state, const std::string& kind) {
  const Corpus& c = corpus(kind);
  const auto out = c.dir / "unzipped";
  const std::string command = "unzip -qq -o " + testing::shell_quote(c.ours_zip) + " -d " + testing::shell_quote(out);
  run(state, c, [&] {
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
    (void)platform::remove_all(out);
  });
}

double fastest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
  const std::pair<const char*, void (*)(benchmark::State&, const std::string&)> runs[] = {
      {"compress/ours", compress_ours},
      {"compress/zip_cli", compress_zip_cli},
      {"extract/ours", extract_ours},
      {"extract/unzip_cli", extract_unzip_cli},
  };
  for (const char* kind : {"mixed", "small", "large", "single"}) {
    for (const auto& [name, fn] : runs) {
      benchmark::RegisterBenchmark((std::string(name) + "/" + kind).c_str(), fn, std::string(kind))
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->ComputeStatistics("min", fastest);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
