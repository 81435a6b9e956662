// Compressing folders and extracting them again, against `zip -6 -r` and `unzip` on the
// same data in the same run. Ours runs in a child process of this program, started through
// the shell like the tools, so both sides pay the same start-up. Every folder is written
// before any timing starts. QV_BENCH_BYTES sets the size of the first four (default 64 MiB;
// the goal is measured at 1 GiB); each of ours should take at most 1.1x. The folders:
//   mixed   text-like, repetitive and random files of 1 KiB to 8 MiB in nested folders
//   small   many files of 512 bytes to 16 KiB (a quarter of the size)
//   large   four files of a quarter of the size each
//   single  one file of half the size, which only one thread can compress
//   tiny    70,000 files of a few bytes
//   kb      10,000 files of 1 to 4 KiB
// Run with --benchmark_repetitions=N: the ratios then come from the "min" rows.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>

#include "child_process.hpp"
#include "modules/augment/archive/archive.hpp"
#include "modules/augment/staging/testing.hpp"
#include "platform/names.hpp"
#include "mixed_content.hpp"
#include "ratio_reporter.hpp"
#include "support/temp_dir.hpp"
#include "util/uuid.hpp"

namespace {

using namespace quorvantel;
namespace archive = modules::augment::archive;
namespace fs = std::filesystem;
using bench::shell_quote;

constexpr const char* kinds[] = {"mixed", "small", "large", "single", "tiny", "kb"};

std::uint64_t bench_bytes() {
  const char* v = std::getenv("QV_BENCH_BYTES");
  return v != nullptr ? std::strtoull(v, nullptr, 10) : (64u << 20);
}

using bench::content;

state::StashItem item_at(const fs::path& p) {
  state::StashItem item;
  item.stagedPath = platform::path_to_utf8(p);
  return item;
}

// Empties a staging root that a child wrote into.
void clear(const fs::path& root) {
  if (auto entries = platform::list_dir(root)) {
    for (const auto& e : *entries) (void)platform::remove_all(e.path);
  }
}

struct Corpus {
  testing::TempDir dir;
  fs::path tree = dir / "tree";
  fs::path staging = dir / "staging";  // the children's, emptied after every run
  fs::path reference = dir / "reference";
  fs::path ours_zip;  // what the extract runs read, so not under staging
  std::uint64_t bytes = 0;

  explicit Corpus(const std::string& kind) {
    std::mt19937_64 gen(42);
    auto add = [&](const std::string& rel, std::uint64_t size, int content_kind) {
      testing::write(tree / rel, content(gen, size, content_kind));
      bytes += size;
    };
    const std::uint64_t goal = bench_bytes();
    if (kind == "mixed") {
      for (int i = 0; bytes < goal; ++i) {
        add("d" + std::to_string(i % 16) + "/s" + std::to_string(i % 5) + "/f" + std::to_string(i) + ".bin",
            std::uint64_t{1024} << (gen() % 14), i);
      }
    } else if (kind == "small") {
      for (int i = 0; bytes < goal / 4; ++i) {
        add("d" + std::to_string(i % 64) + "/f" + std::to_string(i) + ".txt", 512 + gen() % (16 * 1024),
            i % 5 == 4 ? 2 : 0);
      }
    } else if (kind == "large") {
      for (int i = 0; i < 4; ++i) add("f" + std::to_string(i) + ".bin", goal / 4, i);
    } else if (kind == "single") {
      add("one.bin", goal / 2, 0);
    } else if (kind == "tiny") {
      for (int i = 0; i < 70000; ++i) {
        const std::string body = "n" + std::to_string(i) + "\n";
        testing::write(tree / ("d" + std::to_string(i % 100)) / ("f" + std::to_string(i) + ".txt"), body);
        bytes += body.size();
      }
    } else {
      for (int i = 0; i < 10000; ++i) {
        add("d" + std::to_string(i % 50) + "/f" + std::to_string(i) + ".txt", 1024 + gen() % 3073, i % 5 == 4 ? 2 : 0);
      }
    }
    const auto folder = reference / util::new_uuid_v4();
    (void)platform::create_dirs(folder);
    auto made = archive::compress_item(item_at(tree), folder);
    if (made) ours_zip = platform::path_from_utf8(*made->stagedPath);
  }
};

std::map<std::string, std::unique_ptr<Corpus>>& corpora() {
  static std::map<std::string, std::unique_ptr<Corpus>> made;
  return made;
}

const Corpus& corpus(const std::string& kind) { return *corpora().at(kind); }

void time_command(benchmark::State& state, const Corpus& c, const std::string& command,
                  const std::function<void()>& tidy) {
  if (c.ours_zip.empty()) return state.SkipWithError("the folder could not be compressed");
  if (bench::time_command(state, command, tidy)) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
  }
}

void compress_ours(benchmark::State& state, const std::string& kind) {
  const Corpus& c = corpus(kind);
  time_command(state, c, bench::child_command("compress", {c.tree, c.staging}), [&] { clear(c.staging); });
}

void compress_zip_cli(benchmark::State& state, const std::string& kind) {
  const Corpus& c = corpus(kind);
  const auto out = c.dir / "cli.zip";
  time_command(state, c, "cd " + shell_quote(c.tree.string()) + " && zip -6 -r -q " + shell_quote(out.string()) + " .",
               [&] { (void)platform::remove_entry(out); });
}

void extract_ours(benchmark::State& state, const std::string& kind) {
  const Corpus& c = corpus(kind);
  time_command(state, c, bench::child_command("extract", {c.ours_zip, c.staging}), [&] { clear(c.staging); });
}

void extract_unzip_cli(benchmark::State& state, const std::string& kind) {
  const Corpus& c = corpus(kind);
  const auto out = c.dir / "unzipped";
  time_command(state, c, "unzip -qq -o " + shell_quote(c.ours_zip.string()) + " -d " + shell_quote(out.string()),
               [&] { (void)platform::remove_all(out); });
}

double fastest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

// The child side: compress or extract one path into a new per-item folder of the given
// staging root, made as a job makes it.
bool child_op(const std::vector<fs::path>& args, bool compress) {
  if (args.size() != 2) return false;
  const auto folder = args[1] / util::new_uuid_v4();
  if (!platform::create_dirs(folder)) return false;
  return compress ? archive::compress_item(item_at(args[0]), folder).has_value()
                  : archive::extract_archive(item_at(args[0]), folder).has_value();
}

}  // namespace

int main(int argc, char** argv) {
  const bench::ChildOps ops{{"compress", [](const auto& a) { return child_op(a, true); }},
                            {"extract", [](const auto& a) { return child_op(a, false); }}};
  if (auto code = bench::run_as_child(argc, argv, ops)) return *code;

  const std::pair<const char*, void (*)(benchmark::State&, const std::string&)> runs[] = {
      {"compress/ours", compress_ours},
      {"compress/zip_cli", compress_zip_cli},
      {"extract/ours", extract_ours},
      {"extract/unzip_cli", extract_unzip_cli},
  };
  for (const char* kind : kinds) {
    for (const auto& [name, fn] : runs) {
      benchmark::RegisterBenchmark((std::string(name) + "/" + kind).c_str(), fn, std::string(kind))
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->ComputeStatistics("min", fastest);
    }
  }
  benchmark::Initialize(&argc, argv);

  // Every folder the selected runs need is written before the first one starts.
  testing::TempDir root;
  modules::augment::staging::testing::override_staging_root(root / "staging");
  const std::string filter = [&] {
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a.starts_with("--benchmark_filter=")) return a.substr(19);
    }
    return std::string();
  }();
  const bool names_a_kind = std::any_of(std::begin(kinds), std::end(kinds),
                                        [&](const char* k) { return filter.find(k) != std::string::npos; });
  for (const char* kind : kinds) {
    if (!names_a_kind || filter.find(kind) != std::string::npos) corpora()[kind] = std::make_unique<Corpus>(kind);
  }

  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto best = [&](const std::string& name) {
    const auto min = reporter.ms.find(name + "/real_time_min");
    if (min != reporter.ms.end()) return min->second;
    const auto one = reporter.ms.find(name + "/real_time");
    return one != reporter.ms.end() ? one->second : 0.0;
  };
  std::printf("\n%-8s %12s %12s %10s %12s %12s %10s\n", "folder", "ours ms", "zip ms", "ours/zip", "ours ms",
              "unzip ms", "ours/unzip");
  for (const char* kind : kinds) {
    const double co = best(std::string("compress/ours/") + kind), cz = best(std::string("compress/zip_cli/") + kind);
    const double eo = best(std::string("extract/ours/") + kind), eu = best(std::string("extract/unzip_cli/") + kind);
    if (co == 0 && eo == 0) continue;
    std::printf("%-8s %12.1f %12.1f %9.2fx %12.1f %12.1f %9.2fx\n", kind, co, cz, cz > 0 ? co / cz : 0.0, eo, eu,
                eu > 0 ? eo / eu : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}
