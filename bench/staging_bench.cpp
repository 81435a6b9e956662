// Staging a tree of mixed files, against the tools a user would use on the same tree in the
// same run: a copy beside `cp -a`, a move within one volume beside `mv`. Ours runs in a
// child process of this program, started through the shell like the tools. The tree is
// written before any timing starts. QV_BENCH_TREE_MIB sets its size (default 64 MiB; the
// full run uses 1024).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "child_process.hpp"
#include "modules/augment/staging/testing.hpp"
#include "modules/stash/manager/manager.hpp"
#include "platform/folders.hpp"
#include "platform/names.hpp"
#include "ratio_reporter.hpp"
#include "util/uuid.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvantel;
using bench::shell_quote;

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

// The tree, and a staging root for the children on the same volume.
struct Fixture {
  fs::path base = platform::temp_dir() / ("qv-bench-" + util::new_uuid_v4());
  fs::path tree = base / "tree";
  fs::path root = base / "root";
  Fixture() {
    make_tree(tree, tree_mib() << 20);
    (void)platform::create_dirs(root);
  }
  ~Fixture() { (void)platform::remove_all(base); }
};

std::unique_ptr<Fixture> fixture;

void clear_root() {
  if (auto entries = platform::list_dir(fixture->root)) {
    for (const auto& e : *entries) (void)platform::remove_all(e.path);
  }
}

// Puts the tree back where the moves expect it, from wherever the last move left it.
void restore_tree_from(const fs::path& moved) {
  if (!platform::link_metadata(fixture->tree)) (void)platform::rename_path(moved, fixture->tree);
}

// Where a move by the child left the tree: <root>/<id>/tree.
fs::path staged_tree() {
  if (auto entries = platform::list_dir(fixture->root); entries && !entries->empty()) {
    return entries->front().path / "tree";
  }
  return {};
}

void finish(benchmark::State& state, bool ran) {
  if (!ran) return;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (tree_mib() << 20)));
  state.counters["tree_MiB"] = static_cast<double>(tree_mib());
}

void BM_copy_ours(benchmark::State& state) {
  finish(state, bench::time_command(state, bench::child_command("copy", {fixture->tree, fixture->root}), clear_root));
}

void BM_copy_cp_a(benchmark::State& state) {
  const fs::path out = fixture->base / "cp-out";
  finish(state, bench::time_command(state, "cp -a " + shell_quote(fixture->tree) + " " + shell_quote(out),
                                    [&] { (void)platform::remove_all(out); }));
}

void BM_move_ours(benchmark::State& state) {
  finish(state, bench::time_command(state, bench::child_command("move", {fixture->tree, fixture->root}), [] {
    restore_tree_from(staged_tree());
    clear_root();
  }));
}

void BM_move_mv(benchmark::State& state) {
  const fs::path out = fixture->base / "mv-out";
  finish(state, bench::time_command(state, "mv " + shell_quote(fixture->tree) + " " + shell_quote(out),
                                    [&] { restore_tree_from(out); }));
}

// What starting a child of this program costs alone, to read the ratios by.
void BM_child_start(benchmark::State& state) {
  finish(state, bench::time_command(state, bench::child_command("start", {}), [] {}));
}

#define QV_TOOL_RUN(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)
QV_TOOL_RUN(BM_child_start);
QV_TOOL_RUN(BM_copy_ours);
QV_TOOL_RUN(BM_copy_cp_a);
QV_TOOL_RUN(BM_move_ours);
QV_TOOL_RUN(BM_move_mv);

// The child side: stage the tree under the given root, copying or moving it.
bool stage(const std::vector<fs::path>& args, preferences::DragInMode mode) {
  if (args.size() != 2) return false;
  modules::augment::staging::testing::override_staging_root(args[1]);
  modules::stash::StashManager manager;
  const auto added = manager.add_path(platform::path_to_utf8(args[0]), mode);
  return added && !added->source_removal_error;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::ChildOps ops{{"copy", [](const auto& a) { return stage(a, preferences::DragInMode::copy); }},
                            {"move", [](const auto& a) { return stage(a, preferences::DragInMode::move); }},
                            {"start", [](const auto&) { return true; }}};
  if (auto code = bench::run_as_child(argc, argv, ops)) return *code;
  benchmark::Initialize(&argc, argv);
  fixture = std::make_unique<Fixture>();
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double co = reporter.find("BM_copy_ours"), cc = reporter.find("BM_copy_cp_a");
  const double mo = reporter.find("BM_move_ours"), mm = reporter.find("BM_move_mv");
  std::printf("\n%llu MiB tree: copy %.1f ms vs cp -a %.1f ms (%.2fx); move within one volume %.1f ms vs mv %.1f ms (%.2fx)\n",
              static_cast<unsigned long long>(tree_mib()), co, cc, cc > 0 ? co / cc : 0.0, mo, mm, mm > 0 ? mo / mm : 0.0);
  std::printf("(of each of ours, %.1f ms is the start of the child process)\n", reporter.find("BM_child_start"));
  fixture.reset();
  benchmark::Shutdown();
  return 0;
}
