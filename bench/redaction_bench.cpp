// Masking a 16 KiB log tail, as the review does on the main thread (the goal: under 5 ms), with
// the machine's own home folder and account name, against a tail without anything to mask.

#include <benchmark/benchmark.h>

#include <string>

#include "modules/bug_report/redact.hpp"

namespace {

using quorvantel::modules::bug_report::RedactionContext;
using quorvantel::modules::bug_report::redact_log_text;

std::string log_tail(bool hostile) {
  const std::string plain =
      "[2026-12-15 10:33:44.246] [info] quorvantel_lib::modules::stash: staged 3 items in 12 ms\n";
  const std::string bad =
      "[2026-12-15 10:33:44.247] [warn] quorvantel_lib::modules::augment: open C:\\Users\\John Smith\\Documents\\"
      "a b.txt failed for john.smith@example.com from 203.0.113.7 / 2001:db8::1 Bearer abcdefghij0123456789\n";
  std::string out;
  for (int i = 0; out.size() < 16384; ++i) out += hostile && i % 4 == 0 ? bad : plain;
  out.resize(16384);
  return out;
}

void BM_RedactTail(benchmark::State& state) {
  const std::string tail = log_tail(state.range(0) != 0);
  RedactionContext ctx{{"C:\\Users\\John Smith", "/home/john"}, {"jsmith"}};
  for (auto _ : state) benchmark::DoNotOptimize(redact_log_text(tail, ctx));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(tail.size()));
}
BENCHMARK(BM_RedactTail)->Arg(0)->Arg(1)->ArgName("hostile")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
