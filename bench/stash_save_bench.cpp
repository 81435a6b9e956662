// 5,000 stash additions (text, then paths) through the real manager and persister, wired as
// start-up wires them, against the same additions with no save listener, in the same run.
// Prints the ratio (the goal is at most 2) and how many writes and envelope builds it took.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "modules/augment/staging/testing.hpp"
#include "modules/stash/manager/manager.hpp"
#include "platform/atomic_file.hpp"
#include "platform/folders.hpp"
#include "platform/fs.hpp"
#include "platform/names.hpp"
#include "ratio_reporter.hpp"
#include "state/app_state.hpp"
#include "util/uuid.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvantel;
namespace persistence = modules::persistence;

constexpr int kAdditions = 5000;

struct Fixture {
  fs::path base = platform::temp_dir() / ("qv-bench-" + util::new_uuid_v4());
  std::vector<std::string> sources;
  Fixture() {
    (void)platform::create_dirs(base / "src");
    for (int i = 0; i < kAdditions; ++i) {
      const fs::path file = base / "src" / ("file-" + std::to_string(i) + ".txt");
      (void)platform::write_file(file, "some text " + std::to_string(i));
      sources.push_back(platform::path_to_utf8(file));
    }
  }
  ~Fixture() { (void)platform::remove_all(base); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

struct Counts {
  std::atomic<std::uint64_t> writes{0};
  std::uint64_t builds = 0;
};

// One round: a fresh staging root and manager; with `saves`, a persister with its writer thread
// connected as start-up does. Timed: the additions and the final drain of the pending write.
double run_round(bool paths, bool saves, Counts& counts) {
  const fs::path round = fixture().base / ("round-" + util::new_uuid_v4());
  modules::augment::staging::testing::override_staging_root(round / "root");
  auto stash = std::make_shared<modules::stash::StashManager>();
  std::shared_ptr<persistence::Persister> persister;
  if (saves) {
    persister = persistence::Persister::create(
        {.folder = platform::path_to_utf8(round / "data"),
         .write = [&counts](const std::string& path, std::string_view bytes,
                  std::optional<std::int64_t> modified) -> std::expected<void, std::string> {
           ++counts.writes;
           return platform::write_file_atomically(path, bytes, modified);
         }});
    state::connect_stash_to_persister(stash, persister);
  }
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kAdditions; ++i) {
    if (paths) {
      (void)stash->add_path(fixture().sources[static_cast<std::size_t>(i)]);
    } else {
      (void)stash->add_text("note " + std::to_string(i));
    }
  }
  if (persister) persister->drain();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (persister) counts.builds += persister->envelopes_built();
  (void)platform::remove_all(round);
  return s;
}

void BM_StashAdditions(benchmark::State& state) {
  const bool paths = state.range(0) != 0, saves = state.range(1) != 0;
  Counts counts;
  for (auto _ : state) state.SetIterationTime(run_round(paths, saves, counts));
  const auto rounds = static_cast<double>(state.iterations());
  state.counters["writes_per_round"] = static_cast<double>(counts.writes.load()) / rounds;
  state.counters["builds_per_round"] = static_cast<double>(counts.builds) / rounds;
}

BENCHMARK(BM_StashAdditions)
    ->ArgNames({"paths", "saves"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  quorvantel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* kind : {"0", "1"}) {
    const std::string prefix = std::string("BM_StashAdditions/paths:") + kind;
    const double quiet = reporter.find(prefix + "/saves:0"), saving = reporter.find(prefix + "/saves:1");
    std::printf("%s: with saves / without = %.2f (goal: at most 2)\n", kind[0] == '1' ? "add_path" : "add_text",
                quiet > 0 ? saving / quiet : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}
