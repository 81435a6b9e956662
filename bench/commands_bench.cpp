// The command layer: the get_stash_items reply for 5,000 items against nlohmann's dump of the
// same list as a value, in the same run; and a main-thread round trip (can_undo through
// App::invoke on the platform's own loop).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <future>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

#include "commands/router.hpp"
#include "commands/stash_commands.hpp"
#include "json/codec.hpp"
#include "modules/augment/staging/testing.hpp"
#include "platform/folders.hpp"
#include "shell/bridge_protocol.hpp"
#include "shell/builder.hpp"
#include "state/app_state.hpp"
#include "util/uuid.hpp"

namespace {

using namespace quorvantel;

std::vector<state::StashItem> realistic_items(std::size_t n) {
  std::vector<state::StashItem> items;
  items.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    state::StashItem item;
    item.id = util::new_uuid_v4();
    item.kind = i % 3 == 0 ? state::StashItemKind::image : state::StashItemKind::file;
    item.name = "Quarterly report " + std::to_string(i) + (i % 3 == 0 ? ".png" : ".pdf");
    item.sizeBytes = 1'000'000 + i * 7919;
    item.path = "C:\\Users\\someone\\Downloads\\" + item.name;
    item.stagedPath = "C:\\Users\\someone\\AppData\\Roaming\\com.quorvantel.desktop\\quorvantel\\" + item.id + "\\" + item.name;
    if (i % 3 == 0) item.preview = "data:image/png;base64," + std::string(200, 'A');
    item.mimeType = i % 3 == 0 ? "image/png" : "application/pdf";
    item.stagedAt = 1'760'000'000 + i;
    items.push_back(std::move(item));
  }
  return items;
}

void BM_GetStashItemsReply(benchmark::State& s) {
  const auto items = realistic_items(5000);
  std::size_t bytes = 0;
  for (auto _ : s) {
    auto text = commands::stash_list_json(items);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  s.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GetStashItemsReply)->Unit(benchmark::kMillisecond);

// What a page that listens for "stash-changed" costs the main thread per change.
void BM_EventMessageOf5000Items(benchmark::State& s) {
  const auto payload = commands::stash_list_json(realistic_items(5000));
  for (auto _ : s) {
    auto message = shell::event_message("stash-changed", payload);
    benchmark::DoNotOptimize(message);
  }
}
BENCHMARK(BM_EventMessageOf5000Items)->Unit(benchmark::kMillisecond);

void BM_NlohmannDumpOfTheSameList(benchmark::State& s) {
  const auto value = json::to_json_value(realistic_items(5000));
  for (auto _ : s) {
    auto text = value.dump();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_NlohmannDumpOfTheSameList)->Unit(benchmark::kMillisecond);

// The program's shell on the platform's own loop with the real AppState and command router, in
// folders of its own.
struct RunningApp {
  std::filesystem::path base = platform::temp_dir() / ("qv-bench-" + util::new_uuid_v4());
  std::optional<shell::App> app;
  std::thread loop;

  RunningApp() {
    const platform::AppFolders folders{base / "data", base / "log", base / "tmp", base / "run"};
    modules::augment::staging::testing::override_staging_root(folders.app_data / "quorvantel");
    shell::AppBuilder builder;
    builder.folders(folders);
    builder.invoke_handler(commands::command_router);
    std::promise<void> ready;
    builder.setup([&](shell::App& app) -> shell::Result<void> {
      (void)app.manage(state::AppState::create(app));
      return {};
    });
    auto built = builder.build({"qv-bench-" + util::new_uuid_v4().substr(0, 8), {}});
    if (!built) return;
    app = std::move(*built);
    loop = std::thread([&] {
      (void)app->run([&](shell::App&, const shell::RunEvent& e) {
        if (e.kind == shell::RunEvent::Kind::ready) ready.set_value();
      });
    });
    ready.get_future().wait();
  }
  ~RunningApp() {
    if (app) {
      app->exit(0);
      loop.join();
    }
    std::filesystem::remove_all(base);
  }

  // Invokes a command and waits for its reply.
  void call(std::string name, shell::CommandArgs args = {}) {
    // A promise, not std::atomic::wait: in MinGW's libstdc++ 12, which has no native wait,
    // that wait never returned under wine although the reply came.
    std::promise<void> done;
    shell::CommandInvocation invocation{std::move(name), std::nullopt, std::move(args), {}};
    invocation.responder = shell::Responder([&](shell::CommandReply) { done.set_value(); });
    app->invoke(std::move(invocation));
    done.get_future().wait();
  }
};

void BM_CanUndoRoundTrip(benchmark::State& s) {
  RunningApp running;
  if (!running.app) {
    s.SkipWithError("the shell did not start");
    return;
  }
  for (auto _ : s) running.call("can_undo");
}
BENCHMARK(BM_CanUndoRoundTrip)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// 5,000 snippets added one after another through the command layer, as a page or the test
// bridge adds them: the cost of an addition must not grow with the stash. Beside the means of the
// first and last 500, their medians (on a shared machine a few additions that wait for a core
// move a mean, not a median) and the process's CPU time over each, all threads (the writer's and
// the announcer's work in the background included), which waiting for a core does not change.
void BM_AddTextThroughCommands(benchmark::State& s) {
  constexpr int kAdditions = 5000, kSlice = 500;
  double first = 0, last = 0, first_median = 0, last_median = 0, first_cpu = 0, last_cpu = 0;
  const auto cpu_ms = [] { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; };
  const auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  for (auto _ : s) {
    RunningApp running;
    if (!running.app) {
      s.SkipWithError("the shell did not start");
      return;
    }
    std::vector<double> each(kAdditions);
    const auto start = std::chrono::steady_clock::now();
    double cpu_start = cpu_ms();
    for (int i = 0; i < kAdditions; ++i) {
      if (i == kSlice) first_cpu += cpu_ms() - cpu_start;
      if (i == kAdditions - kSlice) cpu_start = cpu_ms();
      shell::CommandArgs args;
      args.value = json::Value{{"content", "note " + std::to_string(i)}};
      const auto before = std::chrono::steady_clock::now();
      running.call("add_text_to_stash", std::move(args));
      each[static_cast<std::size_t>(i)] =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
    }
    last_cpu += cpu_ms() - cpu_start;
    s.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    const std::vector<double> head(each.begin(), each.begin() + kSlice), tail(each.end() - kSlice, each.end());
    first += std::accumulate(head.begin(), head.end(), 0.0);
    last += std::accumulate(tail.begin(), tail.end(), 0.0);
    first_median += median(head);
    last_median += median(tail);
  }
  const auto rounds = static_cast<double>(s.iterations());
  s.counters["first500_ms_each"] = first / rounds / kSlice;
  s.counters["last500_ms_each"] = last / rounds / kSlice;
  s.counters["last_over_first"] = first > 0 ? last / first : 0;
  s.counters["first500_median_ms"] = first_median / rounds;
  s.counters["last500_median_ms"] = last_median / rounds;
  s.counters["median_last_over_first"] = first_median > 0 ? last_median / first_median : 0;
  s.counters["first500_cpu_ms_each"] = first_cpu / rounds / kSlice;
  s.counters["last500_cpu_ms_each"] = last_cpu / rounds / kSlice;
  s.counters["cpu_last_over_first"] = first_cpu > 0 ? last_cpu / first_cpu : 0;
}
BENCHMARK(BM_AddTextThroughCommands)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
