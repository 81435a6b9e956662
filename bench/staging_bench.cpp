// Staging a tree of mixed files against "cp -a" of the same tree, in the same run.
// QV_BENCH_TREE_MIB sets the tree's size (default 64 MiB; the full run uses 1024).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "modules/augment/staging/testing.hpp"
#include "modules/stash/manager/manager.hpp"
#include "platform/folders.hpp"
#include "platform/names.hpp"
#include "util/uuid.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvantel;

std::uint64_t tree_mib() {
  const char* v = std::getenv("QV_BENCH_TREE_MIB");
  return v != nullptr && std::atoll(v) > 0 ? static_cast<std::uint64_t>(std::atoll(v)) : 64;
}

// Mixed sizes: many small files, some medium, a few large, in nested folders.
void make_tree(const fs::path& root, std::uint64_t total) {
  const std::string big(8u << 20, 'b'), medium(256u << 10, 'm'), small(4u << 10, 's');
  std::uint64_t written = 0;
  for (int i = 0; written < total; ++i) {
    const fs::path dir = root / ("d" + std::to_string(i % 16)) / ("e" + std::to_string(i % 5));
    (void)platform::create_dirs(dir);
    const std::string& body = i % 50 == 0 ? big : i % 5 == 0 ? medium : small;
    (void)platform::write_file(dir / ("f" + std::to_string(i) + ".bin"), body);
    written += body.size();
  }
}

struct Fixture {
  fs::path base = platform::temp_dir() / ("qv-bench-" + util::new_uuid_v4());
  fs::path tree = base / "tree";
  Fixture() {
    make_tree(tree, tree_mib() << 20);
    modules::augment::staging::testing::override_staging_root(base / "root");
  }
  ~Fixture() { (void)platform::remove_all(base); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

double seconds_of_cp() {
  const fs::path out = fixture().base / "cp-out";
  const std::string cmd = "cp -a '" + fixture().tree.string() + "' '" + out.string() + "'";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) return 0;
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  (void)platform::remove_all(out);
  return s;
}

void BM_StageTree(benchmark::State& state) {
  modules::stash::StashManager manager;
  double ours = 0, cp = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto added = manager.add_path(platform::path_to_utf8(fixture().tree));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!added) {
      state.SkipWithError(added.error().c_str());
      return;
    }
    state.SetIterationTime(s);
    ours += s;
    state.PauseTiming();
    manager.clear();
    manager.clear();
    cp += seconds_of_cp();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (tree_mib() << 20)));
  state.counters["tree_MiB"] = static_cast<double>(tree_mib());
  state.counters["ratio_to_cp_a"] = cp > 0 ? ours / cp : 0;
}

BENCHMARK(BM_StageTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
