// The embedded web build: every entry decompressed and answered, as a page load asks for them.
#include <benchmark/benchmark.h>

#include "app_context.hpp"
#include "shell/assets.hpp"

namespace {

void WholeTableAnswered(benchmark::State& state) {
  const auto& table = quorvantel::shell::embedded_assets();
  const std::string policy = quorvantel::content_security_policy();
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& entry : table.entries) {
      auto answer = quorvantel::shell::answer_asset(table, entry.path, policy);
      bytes += answer.body.size();
      benchmark::DoNotOptimize(answer);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(WholeTableAnswered)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
